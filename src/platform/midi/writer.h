// Builds Standard MIDI Files (format 1) from code: the authoring tools write the game's songs
// with it and the editor saves levels with it. Events are placed at absolute ticks in any order;
// Bytes() sorts them and encodes the delta times.
#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zv::midi {

struct Song;

class SongWriter {
  public:
    // One track of the file. Channels are 0-based (0-15); keys, velocities, programs and
    // controller values are 0-127. Out-of-range values throw std::invalid_argument.
    class Track {
      public:
        // A note-on at `tick` and its note-off `lengthTicks` later.
        Track& Note(int64_t tick, int channel, int key, int velocity, int64_t lengthTicks);
        // Separate halves, for songs that need an unmatched note-on or a note-off velocity.
        Track& NoteOn(int64_t tick, int channel, int key, int velocity);
        Track& NoteOff(int64_t tick, int channel, int key, int velocity = 0);
        Track& Program(int64_t tick, int channel, int program);
        Track& Controller(int64_t tick, int channel, int controller, int value);
        // 14-bit bend, 8192 = centre.
        Track& PitchBend(int64_t tick, int channel, int value);
        Track& Tempo(int64_t tick, double bpm);
        Track& TempoMicroseconds(int64_t tick, uint32_t usPerQuarter);
        // `denominator` is the written one (4 for 3/4); it must be a power of two.
        Track& TimeSignature(int64_t tick, int numerator, int denominator, int clocksPerClick = 24,
                             int thirtySecondsPerQuarter = 8);
        // `sharps` -7..7 (negative = flats).
        Track& KeySignature(int64_t tick, int sharps, bool minor);
        Track& Marker(int64_t tick, std::string_view text);
        Track& Text(int64_t tick, std::string_view text);
        Track& Lyric(int64_t tick, std::string_view text);
        // A meta event of any type (0-127) with raw data.
        Track& Meta(int64_t tick, int type, std::string_view data);
        // A system-exclusive message; `data` excludes the leading F0.
        Track& SysEx(int64_t tick, const std::vector<uint8_t>& data);
        // Moves the end of track later than the last event (it is never earlier).
        Track& EndAt(int64_t tick);
        // Any event as its bytes from the status byte on (no running status). Kept in the
        // order added among the other events of its tick.
        Track& Raw(int64_t tick, std::vector<uint8_t> bytes);

        const std::string& Name() const { return name_; }
        size_t EventCount() const { return events_.size(); }

      private:
        friend class SongWriter;
        struct Event {
            int64_t tick;
            int order;  // events at one tick: note-offs, then the rest, then note-ons
            uint32_t seq;
            std::vector<uint8_t> bytes;  // status byte onwards, or FF type len data
        };
        explicit Track(std::string name) : name_(std::move(name)) {}
        Track& Add(int64_t tick, int order, std::vector<uint8_t> bytes);
        void Encode(std::vector<uint8_t>& out) const;

        std::string name_;
        std::vector<Event> events_;
        int64_t end_ = 0;
    };

    explicit SongWriter(int ticksPerQuarter = 480);
    // Every event of a read song, track by track in file order, so an edited song can be
    // written back. SMPTE timing is written as ticks per quarter at 120 BPM, which keeps every
    // event's time.
    static SongWriter FromSong(const Song& song);

    // The returned reference stays valid while the writer lives. An empty name writes no
    // track-name event.
    Track& AddTrack(std::string name = "");
    Track& TrackAt(size_t index) { return tracks_.at(index); }
    size_t TrackCount() const { return tracks_.size(); }
    int TicksPerQuarter() const { return ticksPerQuarter_; }

    // The complete file, format 1.
    std::vector<uint8_t> Bytes() const;
    // Writes Bytes() to `path`; false with `error` filled when the file cannot be written.
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

  private:
    int ticksPerQuarter_;
    std::deque<Track> tracks_;
};

}  // namespace zv::midi
