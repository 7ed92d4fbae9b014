// The instruments of a level's interactive channels: which program each plays (from the song,
// or as the player chose earlier) and writing that choice into the song and the synthesizer.
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "track/level_song.h"

namespace zv::midi {
class StreamPlayer;
}

namespace zv {

// channel (0-based) -> General MIDI program
using ChannelPrograms = std::map<int32_t, int32_t>;

// Only this many channels get an icon (and the chosen instrument); a "more" icon follows.
inline constexpr size_t kMaxInstrumentIcons = 5;

// The song's own program of every interactive channel that has a program change.
ChannelPrograms FreshChannelPrograms(const LevelSong& song,
                                     const std::vector<int>& interactiveChannels);

struct AppliedInstruments {
    std::vector<std::pair<int32_t, int32_t>> shown;  // (channel, program), in map order
    bool more = false;                               // channels were left out after the fifth
};

// Writes each program into its channel's program-change event and forces it on `stream`
// (may be null), for the first kMaxInstrumentIcons channels the song has a program change for.
AppliedInstruments ApplyChannelPrograms(LevelSong& song, const ChannelPrograms& programs,
                                        midi::StreamPlayer* stream);

}  // namespace zv
