/*
 * Finds each channel's program-change event through channelPatchMap, which holds an index into
 * fileEvents, then reads or rewrites its patch; a channel without an entry is passed over.
 */
#include "track/channel_instruments.h"

#include "platform/midi/stream_player.h"

namespace zv {

ChannelPrograms FreshChannelPrograms(const LevelSong& song,
                                     const std::vector<int>& interactiveChannels) {
    ChannelPrograms out;
    for (int ch : interactiveChannels) {
        auto it = song.channelPatchMap.find(ch);
        if (it == song.channelPatchMap.end())
            continue;
        out[ch] = song.song().fileEvents.at(size_t(it->second)).patch;
    }
    return out;
}

AppliedInstruments ApplyChannelPrograms(LevelSong& song, const ChannelPrograms& programs,
                                        midi::StreamPlayer* stream) {
    AppliedInstruments out;
    for (const auto& [channel, program] : programs) {
        auto it = song.channelPatchMap.find(channel);
        if (it == song.channelPatchMap.end())
            continue;
        // Checked after the lookup, so channels without a program change use up no icon; `more` is
        // set only when a sixth usable channel turns up, and exactly five leave it false.
        if (out.shown.size() == kMaxInstrumentIcons) {
            out.more = true;
            break;
        }
        midi::FileEventRef f = song.song().fileEvents.at(size_t(it->second));
        f.patch = uint8_t(program & 0x7F);
        // f.channel counts from 1, ForcePreset from 0.
        if (stream && f.channel >= 1)
            stream->ForcePreset(f.channel - 1, program);
        out.shown.emplace_back(channel, program);
    }
    return out;
}

}  // namespace zv
