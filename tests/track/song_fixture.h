// Small songs for the level-building tests, written as real MIDI bytes and read back the way
// the game reads them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "track/level_song.h"

namespace zv::testing {

struct Note {
    int64_t tick;
    int key;
    int64_t length = 240;
    int velocity = 100;
    int channel = 0;
};

// One track per entry; the first track also carries the tempo.
inline std::vector<uint8_t> SongBytes(const std::vector<std::vector<Note>>& tracks,
                                      double bpm = 120, int ticksPerQuarter = 480) {
    midi::SongWriter w(ticksPerQuarter);
    for (size_t t = 0; t < tracks.size(); ++t) {
        midi::SongWriter::Track& track = w.AddTrack();
        if (t == 0)
            track.Tempo(0, bpm);
        for (const Note& n : tracks[t])
            track.Note(n.tick, n.channel, n.key, n.velocity, n.length);
    }
    return w.Bytes();
}

// Notes `gapTicks` apart on one track, keys from `keys` in turn.
inline std::vector<Note> NoteRun(int count, int64_t firstTick, int64_t gapTicks,
                                 std::vector<int> keys, int64_t length = 120) {
    std::vector<Note> out;
    for (int i = 0; i < count; ++i)
        out.push_back({firstTick + gapTicks * i, keys[size_t(i) % keys.size()], length});
    return out;
}

inline void LoadInto(LevelSong& song, const std::vector<uint8_t>& bytes,
                     const std::vector<int>& activeTracks = {0}) {
    ASSERT_EQ(song.Load(bytes), "");
    song.PrepareEventAndChannelData(activeTracks);
}

}  // namespace zv::testing
