// A loaded Standard MIDI File: every event of every track merged into the player's order
// (by tick, then by track), the file events behind them, the tempo map and the song facts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/midi/event.h"
#include "platform/midi/tempo_map.h"

namespace zv::midi {

struct SongFacts {
    int format = 1;
    int trackCount = 0;
    int ticksPerQuarter = 480;  // for SMPTE files: ticks in half a second
    bool smpte = false;
    int smpteFramesPerSecond = 0;  // 24, 25, 29 (29.97 drop frame) or 30
    int smpteTicksPerFrame = 0;

    // The events in play order, compact; `Song::events` and `Song::fileEvents` show them.
    std::vector<StoredEvent> records;
    std::vector<uint8_t> data;  // meta and sysex payloads, each after its 4-byte size
    TempoMap tempoMap;

    int64_t TickLast = 0;                             // tick of the last event
    double durationMs = 0;                            // time of TickLast
    uint32_t initialTempo = TempoMap::kDefaultTempo;  // microseconds per quarter at tick 0

    NoteEvent NoteAt(size_t i) const;
    FileEvent FileAt(size_t i) const;
};

// A random-access view of a song's records that yields `T` by value.
template <typename T, T (SongFacts::*Make)(size_t) const>
class EventView {
  public:
    class iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = T;
        using pointer = void;
        iterator() = default;
        iterator(const SongFacts* s, size_t i) : s_(s), i_(difference_type(i)) {}
        T operator*() const { return (s_->*Make)(size_t(i_)); }
        T operator[](difference_type n) const { return (s_->*Make)(size_t(i_ + n)); }
        iterator& operator++() { return ++i_, *this; }
        iterator operator++(int) { return {s_, size_t(i_++)}; }
        iterator& operator--() { return --i_, *this; }
        iterator operator--(int) { return {s_, size_t(i_--)}; }
        iterator& operator+=(difference_type n) { return i_ += n, *this; }
        iterator& operator-=(difference_type n) { return i_ -= n, *this; }
        iterator operator+(difference_type n) const { return {s_, size_t(i_ + n)}; }
        friend iterator operator+(difference_type n, iterator it) { return it + n; }
        iterator operator-(difference_type n) const { return {s_, size_t(i_ - n)}; }
        difference_type operator-(const iterator& o) const { return i_ - o.i_; }
        bool operator==(const iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const iterator& o) const { return i_ <=> o.i_; }

      private:
        const SongFacts* s_ = nullptr;
        difference_type i_ = 0;
    };
    using const_iterator = iterator;
    using value_type = T;
    using size_type = size_t;

    explicit EventView(const SongFacts* s) : s_(s) {}
    EventView(const EventView&) = delete;
    EventView& operator=(const EventView&) = delete;

    size_t size() const { return s_->records.size(); }
    bool empty() const { return s_->records.empty(); }
    T operator[](size_t i) const { return (s_->*Make)(i); }
    T at(size_t i) const { return (s_->*Make)(Checked(i)); }
    T front() const { return (*this)[0]; }
    T back() const { return (*this)[size() - 1]; }
    iterator begin() const { return {s_, 0}; }
    iterator end() const { return {s_, size()}; }
    // Every event at once, for callers that keep their own list.
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

  protected:
    size_t Checked(size_t i) const {
        if (i >= size())
            throw std::out_of_range("no event " + std::to_string(i) + " in the song");
        return i;
    }
    const SongFacts* s_;
};

using NoteEvents = EventView<NoteEvent, &SongFacts::NoteAt>;

// File events; through a non-const song the program of each can be changed.
class FileEvents : public EventView<FileEvent, &SongFacts::FileAt> {
  public:
    FileEvents(SongFacts* s) : EventView(s), m_(s) {}
    using EventView::at;
    using EventView::operator[];
    FileEventRef operator[](size_t i) { return {s_->FileAt(i), m_->records[i].patch}; }
    FileEventRef at(size_t i) { return (*this)[Checked(i)]; }

  private:
    SongFacts* m_;
};

struct Song : SongFacts {
    Song() = default;
    Song(const Song& o) : SongFacts(o) {}
    Song(Song&& o) noexcept : SongFacts(std::move(o)) {}
    Song& operator=(const Song& o) {
        SongFacts::operator=(o);
        return *this;
    }
    Song& operator=(Song&& o) noexcept {
        SongFacts::operator=(std::move(o));
        return *this;
    }

    // events[i] and fileEvents[i] describe the same event; i is its `Index`.
    NoteEvents events{this};
    FileEvents fileEvents{this};

    double InitialBpm() const { return 60'000'000.0 / initialTempo; }
    FileEventRef GetEvent(const NoteEvent& e) { return fileEvents.at(size_t(e.Index)); }
    FileEvent GetEvent(const NoteEvent& e) const { return fileEvents.at(size_t(e.Index)); }
    // The indices of one track's events, in file order.
    std::vector<int32_t> TrackEvents(int track) const;
    // Payload of a meta or sysex event (for text events, the text).
    std::string_view Text(const FileEvent& e) const;
    double MsAt(double tick) const { return tempoMap.MsAt(tick); }
    double TickAt(double ms) const { return tempoMap.TickAt(ms); }
    // Name of a track (its first track-name event), empty when it has none.
    std::string TrackName(int track) const;
    // Bytes the song holds in memory.
    size_t MemoryBytes() const;
};

}  // namespace zv::midi
