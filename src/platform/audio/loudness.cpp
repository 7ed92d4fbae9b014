/*
 * Measures loudness in two stages. Add reduces the incoming frames to a running peak and the mean
 * power of 100 ms blocks; LoudnessDb later joins these into overlapping windows and averages those
 * that pass two gates. MeasureSong feeds a meter from an offline render.
 */
#include "platform/audio/loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/audio/offline_renderer.h"

namespace zv::audio {

namespace {
constexpr double kAbsoluteGateDb = -70;
constexpr double kRelativeGateDb = -10;
constexpr size_t kBlocksPerWindow = 4;  // 400 ms windows moving by 100 ms

double ToDb(double power) {
    return power > 0 ? 10 * std::log10(power) : -std::numeric_limits<double>::infinity();
}
}  // namespace

// 44100 Hz gives blocks of 4410 frames. The minimum of 1 keeps a block from having no length,
// which the fill count would never match.
LoudnessMeter::LoudnessMeter(int sampleRate) : blockFrames_(size_t(std::max(sampleRate / 10, 1))) {}

void LoudnessMeter::Add(const float* frames, size_t count, float gain) {
    for (size_t i = 0; i < count; ++i) {
        const float l = frames[2 * i] * gain;
        const float r = frames[2 * i + 1] * gain;
        peak_ = std::max({peak_, std::fabs(l), std::fabs(r)});
        // Power is averaged over the two sides, so full scale on both counts as 1, or 0 dB.
        sum_ += (double(l) * l + double(r) * r) / 2;
        // A last, partly filled block stays out of the loudness, though its samples do count for
        // the peak.
        if (++filled_ == blockFrames_) {
            blocks_.push_back(sum_ / double(blockFrames_));
            sum_ = 0;
            filled_ = 0;
        }
    }
}

double LoudnessMeter::LoudnessDb() const {
    std::vector<double> windows;
    // Five blocks give two windows, 0-3 and 1-4. Fewer than four give none, and the result is
    // -inf.
    for (size_t i = 0; i + kBlocksPerWindow <= blocks_.size(); ++i) {
        double p = 0;
        for (size_t k = 0; k < kBlocksPerWindow; ++k)
            p += blocks_[i + k];
        windows.push_back(p / kBlocksPerWindow);
    }
    auto gatedMean = [&](double floorDb) {
        double sum = 0;
        size_t n = 0;
        for (double w : windows)
            if (ToDb(w) > floorDb) {
                sum += w;
                ++n;
            }
        return n ? sum / double(n) : 0.0;
    };
    const double ungated = gatedMean(kAbsoluteGateDb);
    if (!(ungated > 0))
        return -std::numeric_limits<double>::infinity();
    // The second gate sits 10 dB below the first mean but never under -70: a mean of -20 dB keeps
    // windows above -30, so quiet passages don't pull the figure down.
    return ToDb(gatedMean(std::max(kAbsoluteGateDb, ToDb(ungated) + kRelativeGateDb)));
}

double LoudnessMeter::PeakDb() const {
    // Amplitude takes a factor of 20 where power takes 10: a peak of 0.5 is about -6 dB.
    return peak_ > 0 ? 20 * std::log10(double(peak_)) : -std::numeric_limits<double>::infinity();
}

SongLoudness MeasureSong(std::shared_ptr<midi::Song> song, Synthesizer& synth, float gain) {
    LoudnessMeter meter(synth.SampleRate());
    RenderOptions options;
    // Nothing is judged: large steps sound the same and render faster.
    options.stepSeconds = 0.05;
    const RenderResult r =
        RenderSong(std::move(song), synth, options, [&](const float* f, size_t n) {
            meter.Add(f, n, gain);
            return true;
        });
    SongLoudness out;
    // The levels are filled in even on an error and then cover only what was rendered, so check
    // error first.
    out.error = r.error;
    out.loudnessDb = meter.LoudnessDb();
    out.peakDb = meter.PeakDb();
    return out;
}

}  // namespace zv::audio
