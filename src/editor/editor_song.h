// The song the editor edits: one flat, time-ordered list of track events (each a MIDI event
// with its track, absolute tick and real time), the file facts it was read with, and the
// conversions the editor needs. Written back as a Standard MIDI File with the platform writer.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/midi/song.h"

namespace zv::editor {

struct TrackEvent {
    int id = -1;  // stable within one song; note objects and undo refer to events by it
    int track = 0;
    int64_t tick = 0;
    double realTime = 0;  // milliseconds, as of the last Retime()
    uint8_t command = 0;  // midi command code (kNoteOn, kMeta...)
    uint8_t channel = 0;  // 0-15 for channel events
    uint8_t key = 0;      // note, controller number
    uint8_t velocity = 0;
    uint8_t program = 0;
    int32_t value = 0;  // set-tempo: microseconds per quarter; bend: 14-bit value
    uint8_t metaType = 0;
    std::string data;  // meta and sysex payload
    int pair = -1;     // note-on: id of its note-off, and back

    bool IsNoteOn() const { return command == 0x90 && velocity > 0; }
    bool IsMeta(uint8_t type) const { return command == 0xFF && metaType == type; }
    bool operator==(const TrackEvent&) const = default;
};

class EditorSong {
  public:
    std::vector<TrackEvent> events;
    int trackCount = 0;
    int format = 1;
    int ticksPerQuarter = 480;
    uint32_t microsecondsPerQuarter = 500000;
    int bpm = 120;

    // The song's events in player order without end-of-track events; with `cutMs`, only
    // those whose real time is below it.
    static EditorSong FromSong(const midi::Song& song, std::optional<double> cutMs = {});
    // Parses file bytes; the reader's error when they are no MIDI file.
    static std::optional<EditorSong> Read(std::span<const uint8_t> bytes, std::string* error,
                                          std::optional<double> cutMs = {});

    TrackEvent* Find(int id);
    const TrackEvent* Find(int id) const;
    // A note-on and its linked note-off; returns the note-on's id. `channel` is 0-based.
    int AddNote(int64_t start, int64_t length, int key, int velocity, int track, int channel);
    // Any event; its id is given here. A track past the count grows it.
    int Add(TrackEvent e);
    // Removes one event (not its pair).
    void Remove(int id);
    // Ticks from a note-on to its note-off, 0 when unlinked.
    int64_t Length(const TrackEvent& on) const;
    void SetLength(int onId, int64_t length);
    void MoveNote(int onId, int64_t start);

    // Time order (by tick; at one tick note-offs first, note-ons last), stable otherwise.
    void Sort();
    // Milliseconds at `ticks` from the list's own set-tempo events in list order.
    double GetExactTimeAt(int64_t ticks) const;
    // The realTime of every event from the tempo events.
    void Retime();
    double TicksToMs(int64_t ticks) const;

    // The Standard MIDI File of the list (format 1; one track per track index).
    std::vector<uint8_t> Bytes() const;

  private:
    void Reindex() const;

    int nextId_ = 0;
    // Position of each id in `events`, rebuilt after the list changes shape.
    mutable std::vector<int32_t> where_;
    mutable bool whereValid_ = false;
};

}  // namespace zv::editor
