#include "platform/audio/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zv::audio {
namespace {

// `seconds` of a stereo sine of amplitude `a`, then as long of silence when `pause`.
std::vector<float> Sine(double seconds, float a, bool pause) {
    const int rate = 48000;
    const size_t n = size_t(seconds * rate);
    std::vector<float> out(n * 2 * (pause ? 2 : 1), 0.f);
    for (size_t i = 0; i < n; ++i) {
        const float v = a * float(std::sin(2 * std::numbers::pi * 440 * double(i) / rate));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

TEST(LoudnessMeter, MeasuresPowerAndPeakAndGatesOutThePauses) {
    struct Case {
        float amplitude;
        bool pause;
        float gain;
        double loudnessDb, peakDb;
    };
    // A full-scale sine has a mean power of one half: -3.01 dB. The silence after a phrase
    // is gated out; only the three windows across its end (3/4, 1/2 and 1/4 full) pull the
    // mean down, by 0.22 dB. The gain counts as it would in the synthesizer.
    for (const Case& c :
         {Case{1.f, false, 1.f, -3.01, 0.0}, Case{0.5f, false, 1.f, -9.03, -6.02},
          Case{0.5f, true, 1.f, -9.25, -6.02}, Case{1.f, true, 0.5f, -9.25, -6.02}}) {
        const std::vector<float> frames = Sine(3, c.amplitude, c.pause);
        LoudnessMeter meter(48000);
        meter.Add(frames.data(), frames.size() / 2, c.gain);
        EXPECT_NEAR(meter.LoudnessDb(), c.loudnessDb, 0.05) << c.amplitude << " " << c.pause;
        EXPECT_NEAR(meter.PeakDb(), c.peakDb, 0.05);
    }
    LoudnessMeter silent(48000);
    const std::vector<float> nothing(96000, 0.f);
    silent.Add(nothing.data(), nothing.size() / 2);
    EXPECT_TRUE(std::isinf(silent.LoudnessDb()));
}

}  // namespace
}  // namespace zv::audio
