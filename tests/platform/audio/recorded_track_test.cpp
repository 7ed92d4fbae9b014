// The recorded-track players the game gets from a sound system: the silent one keeps the time
// a sounding one would, and the shipped recording decodes to the length of its song.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/audio/fluid/track_player.h"
#include "platform/audio/recorded_track.h"
#include "platform/audio/sound_system.h"
#include "tests/support/temp_dir.h"

namespace zv::audio {
namespace {

TEST(SilentTrack, KeepsTimeOnlyWhilePlayingAndOnlyForReadableTracks) {
    zv::testing::TempDir dir;
    std::ofstream(dir / "empty.ogg").close();
    std::ofstream(dir / "track.ogg") << "audio";
    std::unique_ptr<TrackPlayback> t = SoundSystem::Current().CreateTrack();
    std::string error;
    EXPECT_FALSE(t->Load(dir / "missing.ogg", &error));
    EXPECT_NE(error.find("missing.ogg"), std::string::npos);
    EXPECT_FALSE(t->Load(dir / "empty.ogg"));
    EXPECT_FALSE(t->Load(dir.path()));  // a folder
    t->Play();
    EXPECT_FALSE(t->IsPlaying());  // nothing loaded: nothing plays

    ASSERT_TRUE(t->Load(dir / "track.ogg"));
    t->Advance(1);
    EXPECT_EQ(t->Time(), 0.0);
    t->Play();
    t->SetPitch(1.5);
    t->Advance(2);
    EXPECT_DOUBLE_EQ(t->Time(), 3.0);
    t->Pause();
    t->Advance(2);
    EXPECT_DOUBLE_EQ(t->Time(), 3.0);
    t->SetTime(-1);
    EXPECT_EQ(t->Time(), 0.0);
    EXPECT_FALSE(t->LoadMemory({}));
}

TEST(TrackPlayer, TheShippedRecordingDecodesToItsSongsLength) {
    TrackPlayer p(44100);
    std::string error;
    ASSERT_TRUE(p.Load(zv::testing::SourceDir() / "assets/audio/canon_in_d.ogg", &error)) << error;
    // The catalogue gives the song 79.2 s; the recording covers it, with a short ring-out.
    EXPECT_GE(p.Length(), 79.2);
    EXPECT_LT(p.Length(), 79.2 + 2);
    TrackPlayback& as = p;
    as.Advance(10);  // the device moves it, not the frame loop
    EXPECT_EQ(as.Time(), 0.0);
}

}  // namespace
}  // namespace zv::audio
