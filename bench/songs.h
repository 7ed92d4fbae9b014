// Songs the benchmarks generate, so that one shape is measured at every size.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/midi/writer.h"

namespace zv::bench {

// `notes` notes on one track: short phrases of a wandering melody with some chords, flat
// stretches (for the weave) and rests, at 140 BPM.
inline std::vector<uint8_t> GeneratedSong(int notes) {
    midi::SongWriter w;
    auto& t = w.AddTrack().Tempo(0, 140);
    int64_t tick = 0;
    uint32_t state = 12345;
    for (int i = 0; i < notes; ++i) {
        state = state * 1664525u + 1013904223u;
        const int key = (i / 24) % 3 == 0 ? 64 : 48 + int(state >> 27);
        t.Note(tick, 0, key, 100, 90);
        if (i % 7 == 0 && ++i < notes)
            t.Note(tick, 0, key - 5, 90, 90);
        tick += (i % 11 == 10) ? 480 : 120;
    }
    return w.Bytes();
}

}  // namespace zv::bench
