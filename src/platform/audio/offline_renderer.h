// Renders a song faster than real time: a song player drives the synthesizer through the
// mixer exactly as in play, stepped by a frame clock that the caller may vary, and the result
// is written as WAV. Used by `zorvane render` and by the onset benchmark.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/synthesizer.h"
#include "platform/midi/song.h"

namespace zv::audio {

struct RenderOptions {
    double speed = 1;
    // Real seconds per player step; `nextStep` overrides it for varying frame times.
    double stepSeconds = 1.0 / 60.0;
    std::function<double()> nextStep;
    // A delay between the player's clock and the output. Offline there is no device to keep
    // fed, so none: each event sounds from the start of the block that holds its sample.
    int latencyFrames = 0;
    // Rendered after the last event so releases can ring out.
    double tailSeconds = 1.0;
    // Called now and then with the fraction done (0-1).
    std::function<void(double)> progress;
};

struct RenderResult {
    int64_t frames = 0;
    double songMs = 0;  // song time played (speed applied)
    std::string error;  // empty on success
};

// Interleaved stereo frames handed to `sink` as they are rendered. Peaks above -1 dBFS are
// bent smoothly under kRenderCeiling, so no sample reaches full scale.
using FrameSink = std::function<bool(const float* frames, size_t count)>;

inline constexpr float kRenderCeiling = 0.977f;  // -0.2 dBFS

RenderResult RenderSong(std::shared_ptr<midi::Song> song, Synthesizer& synth,
                        const RenderOptions& options, const FrameSink& sink);
RenderResult RenderSongToWav(std::shared_ptr<midi::Song> song, Synthesizer& synth,
                             const RenderOptions& options, const std::filesystem::path& wav);

}  // namespace zv::audio
