/*
 * Steps a song player through small time slices and, after each one, renders the mixer up to the
 * player's clock, softens the peaks and hands the frames to a sink. Commands the player sends
 * reach the synthesizer only when the mixer renders, so each step advances first and renders
 * second. Once the song has ended, the remaining part block, the latency and the tail follow in
 * one last piece. The WAV variant runs the same loop with a file writer as the sink.
 */
#include "platform/audio/offline_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/wav.h"
#include "platform/midi/song_player.h"

namespace zv::audio {
namespace {

// Leaves everything up to the knee alone and bends what is above it under the ceiling, with no
// corner at the knee (tanh's slope there is 1).
void SoftCeiling(float* samples, size_t count) {
    constexpr float kKnee = 0.891f;  // -1 dBFS
    constexpr float kRoom = kRenderCeiling - kKnee;
    for (size_t i = 0; i < count; ++i) {
        const float a = std::fabs(samples[i]);
        // A sample of 1.0 becomes 0.891 + 0.086 * tanh(1.27), about 0.964; copysign makes -1.0 the
        // mirror image.
        if (a > kKnee)
            samples[i] = std::copysign(kKnee + kRoom * std::tanh((a - kKnee) / kRoom), samples[i]);
    }
}

}  // namespace

RenderResult RenderSong(std::shared_ptr<midi::Song> song, Synthesizer& synth,
                        const RenderOptions& options, const FrameSink& sink) {
    RenderResult result;
    if (!song) {
        result.error = "no song to render";
        return result;
    }
    const int rate = synth.SampleRate();
    Mixer mixer(rate, options.latencyFrames);
    // The port belongs to the mixer, so the player is declared after the mixer and destroyed
    // before it.
    midi::SongPlayer player(&mixer.AddSynth(synth));
    player.SetSong(song);
    player.SetSpeed(options.speed > 0 ? options.speed : 1);
    bool ended = false;
    Subscription sub = player.onEnd.Subscribe([&](midi::EndReason) { ended = true; });
    // At least 1 ms, so an empty song does not make the progress fraction divide by zero.
    const double totalMs = std::max(1.0, player.DurationMs());
    player.Play();

    std::vector<float> buf;
    // Whole blocks only until the end: a block is rendered once the player has passed it, so
    // every event in it is already queued and none waits for the next block.
    auto renderTo = [&](int64_t target, bool whole) {
        // At 44100 Hz a 1/60 s step puts the clock at 735: 704 frames (11 blocks of 64) are
        // rendered and the other 31 wait for the next step.
        if (whole)
            target -= target % Synthesizer::kBlock;
        const int64_t n = target - mixer.Position();
        // A step shorter than a block may complete none; that is no failure, so the loop goes on.
        if (n <= 0)
            return true;
        buf.resize(size_t(n) * 2);
        mixer.Render(buf.data(), int(n));
        SoftCeiling(buf.data(), buf.size());
        result.frames += n;
        return sink(buf.data(), size_t(n));
    };
    double lastReport = -1;
    while (!ended) {
        double dt = options.nextStep ? options.nextStep() : options.stepSeconds;
        // Written as a negation so that NaN is replaced too, along with zero and negative steps,
        // which would keep the song from reaching its end.
        if (!(dt > 0))
            dt = 1.0 / 60.0;
        player.Advance(dt);
        if (!renderTo(player.ClockSample(), true)) {
            result.error = "cannot write the rendered audio";
            return result;
        }
        const double done = std::min(1.0, player.PositionMs() / totalMs);
        if (options.progress && done - lastReport >= 0.01) {
            options.progress(done);
            lastReport = done;
        }
    }
    result.songMs = player.PositionMs();
    // The mixer can trail the clock by part of a block, and the latency delays the last events
    // further, so both are covered before the tail is counted.
    const int64_t end = std::max(mixer.Position(), player.ClockSample()) + options.latencyFrames +
                        int64_t(options.tailSeconds * rate);
    if (!renderTo(end, false))
        result.error = "cannot write the rendered audio";
    if (options.progress)
        options.progress(1.0);
    return result;
}

RenderResult RenderSongToWav(std::shared_ptr<midi::Song> song, Synthesizer& synth,
                             const RenderOptions& options, const std::filesystem::path& path) {
    WavWriter wav;
    RenderResult r;
    if (!wav.Open(path, synth.SampleRate(), &r.error))
        return r;
    r = RenderSong(std::move(song), synth, options,
                   [&](const float* f, size_t n) { return wav.Write(f, n); });
    std::string closeError;
    // Close() stands first in the condition so that it runs even after a failed render; the
    // earlier error is then kept.
    if (!wav.Close(&closeError) && r.error.empty())
        r.error = closeError;
    return r;
}

}  // namespace zv::audio
