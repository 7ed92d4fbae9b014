// A loaded Standard MIDI File: every event of every track merged into the player's order
// (by tick, then by track), the file events behind them, the tempo map and the song facts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/midi/event.h"
#include "platform/midi/tempo_map.h"

namespace zv::midi {

struct Song {
    int format = 1;
    int trackCount = 0;
    int ticksPerQuarter = 480;  // for SMPTE files: ticks in half a second
    bool smpte = false;
    int smpteFramesPerSecond = 0;  // 24, 25, 29 (29.97 drop frame) or 30
    int smpteTicksPerFrame = 0;

    // events[i] and fileEvents[i] describe the same event; i is its `Index`.
    std::vector<NoteEvent> events;
    std::vector<FileEvent> fileEvents;
    std::vector<uint8_t> data;  // meta and sysex payloads
    TempoMap tempoMap;

    int64_t TickLast = 0;                             // tick of the last event
    double durationMs = 0;                            // time of TickLast
    uint32_t initialTempo = TempoMap::kDefaultTempo;  // microseconds per quarter at tick 0

    double InitialBpm() const { return 60'000'000.0 / initialTempo; }
    FileEvent& GetEvent(const NoteEvent& e) { return fileEvents.at(size_t(e.Index)); }
    const FileEvent& GetEvent(const NoteEvent& e) const { return fileEvents.at(size_t(e.Index)); }
    // The indices of one track's events, in file order.
    std::vector<int32_t> TrackEvents(int track) const;
    // Payload of a meta or sysex event (for text events, the text).
    std::string_view Text(const FileEvent& e) const;
    double MsAt(double tick) const { return tempoMap.MsAt(tick); }
    double TickAt(double ms) const { return tempoMap.TickAt(ms); }
    // Name of a track (its first track-name event), empty when it has none.
    std::string TrackName(int track) const;
};

}  // namespace zv::midi
