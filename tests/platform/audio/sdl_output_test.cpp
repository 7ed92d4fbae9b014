#include "platform/audio/fluid/sdl_output.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zv::audio {
namespace {

TEST(SdlAudioOutput, OpensTheDeviceAndClosesItAgain) {
    // The dummy driver consumes audio without a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    NullSynthesizer synth;
    Mixer mixer(44100, 1024);
    mixer.AddSynth(synth);
    SdlAudioOutput out(mixer);
    std::string error;
    ASSERT_TRUE(out.Open(&error, 512)) << error;
    EXPECT_TRUE(out.IsOpen());
    EXPECT_GT(out.BufferFrames(), 0);
    EXPECT_TRUE(out.Open(&error));  // already open
    out.Close();
    EXPECT_FALSE(out.IsOpen());
    out.Close();
}

}  // namespace
}  // namespace zv::audio
