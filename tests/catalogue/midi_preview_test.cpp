// Song previews on a fixed clock: a built-in song's MIDI and a player level's Base64 song
// play through the preview's player, a second request replaces the first, pause and resume
// are announced, and a real-music preview whose audio cannot be fetched stays silent.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "catalogue/midi_preview_player.h"
#include "core/base64.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/song_player.h"
#include "play/recorded_track.h"
#include "tests/track/song_fixture.h"

namespace zv {
namespace {

// Plays songs through one preview component and checks its player, its playing flag and its on/off
// notices. Each test fills a level record, changes the fields that decide where the song comes
// from, and hands it over with Toggle or SetLevelInfo. Time moves when the fixture steps the
// engine, a sixtieth of a second a frame, so playback positions are repeatable. The sound font
// hook and the recorded music shell are statics, which the fixture clears after every test.
LevelInfo BuiltIn(const std::string& name) {
    LevelInfo l;
    l.name = name;
    l.localId = name;
    l.levelInfoType = LevelInfoType::Remote;
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(8, 0, 480, {60, 64})}));
    return l;
}

class Preview : public ::testing::Test {
  protected:
    void SetUp() override {
        preview = &engine.CreateObject("Preview").AddComponent<MidiPreviewPlayer>();
        subs += preview->didSetLevelPlayingInfo.Subscribe([this](const LevelInfo& l, bool on) {
            notices.push_back(l.name + (on ? " on" : " off"));
        });
        engine.Step();
    }
    void TearDown() override {
        MidiPreviewPlayer::soundFontLoaded = nullptr;
        RecordedMusicShell::Install(nullptr);
    }
    void Pass(double seconds) {
        // Adding 0.5 rounds to the nearest frame, so 0.5 s is 30 steps and 0.1 s is 6 even when
        // the product falls just under a whole number.
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i)
            engine.Step();
    }

    Engine engine{std::make_unique<FixedClock>(1.0 / 60), 1};
    MidiPreviewPlayer* preview = nullptr;
    SubscriptionBag subs;
    std::vector<std::string> notices;
};

TEST_F(Preview, ARowTogglesItsSongAndAnotherRowReplacesIt) {
    ASSERT_EQ(MidiPreviewPlayer::instance, preview);
    const LevelInfo a = BuiltIn("A"), b = BuiltIn("B");
    preview->Toggle(a);
    Pass(0.5);
    EXPECT_TRUE(preview->Player().IsClockRunning());
    // Half a second has passed, so the bound leaves 200 ms of room for the song to get going.
    EXPECT_GT(preview->Player().PositionMs(), 300);
    preview->Toggle(a);
    EXPECT_TRUE(preview->Player().IsPaused());
    EXPECT_FALSE(preview->playing());
    preview->Toggle(a);
    EXPECT_TRUE(preview->Player().IsClockRunning());
    preview->Toggle(b);
    ASSERT_TRUE(preview->GetLevelInfo());
    EXPECT_EQ(preview->GetLevelInfo()->name, "B");
    Pass(0.1);
    EXPECT_LT(preview->Player().PositionMs(), 200);  // from the start of B
    // Replacing A while it plays sends no "A off": a listener has to take "B on" as the end of A.
    EXPECT_EQ(notices, (std::vector<std::string>{"A on", "A off", "A on", "B on"}));
}

TEST_F(Preview, APlayerLevelPlaysFromItsBase64SongOnceTheSoundFontIsLoaded) {
    bool loaded = false;
    MidiPreviewPlayer::soundFontLoaded = [&] { return loaded; };
    LevelInfo mine = BuiltIn("Mine");
    mine.levelInfoType = LevelInfoType::UserDefined;
    mine.dataString = EncodeBase64(*mine.file.bytes);
    // The encoding above reads these bytes, so they are dropped only afterwards; the Base64 string
    // is then the one copy of the song left.
    mine.file = {};
    preview->SetLevelInfo(mine);
    Pass(0.5);
    EXPECT_FALSE(preview->Player().IsPlaying());
    loaded = true;
    // No second request is made: the one from before the font was ready has to wait and start by
    // itself.
    Pass(0.2);
    EXPECT_TRUE(preview->Player().IsClockRunning());
}

TEST_F(Preview, ARealMusicPreviewWhoseAudioCannotBeFetchedStaysSilentButLooksPlaying) {
    RecordedMusicShell failing;  // answers every download with nothing
    RecordedMusicShell::Install(&failing);
    LevelInfo real = BuiltIn("Real");
    real.mode = LevelMode::RealMusic;
    real.previewUrl = "real_preview.ogg";
    preview->SetLevelInfo(real);
    Pass(0.5);
    // The flag follows the request and not the sound, so the row shows as playing while both
    // outputs are idle.
    EXPECT_TRUE(preview->playing());
    EXPECT_FALSE(preview->Player().IsPlaying());
    ASSERT_NE(preview->AudioSource(), nullptr);
    EXPECT_FALSE(preview->AudioSource()->IsPlaying());
    EXPECT_EQ(notices, std::vector<std::string>{"Real on"});
}

}  // namespace
}  // namespace zv
