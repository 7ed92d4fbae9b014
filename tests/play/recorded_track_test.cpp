// The recorded track of a real-music level through the real play scene: loaded from the
// packaged assets or downloaded at start-up, started when the character reaches the first
// note with the synthesizer silenced, paused and resumed with the level, kept on the song's
// clock, and the player told when there is none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../core/profile_fixture.h"
#include "../support/temp_dir.h"
#include "../track/song_fixture.h"
#include "core/level_group.h"
#include "core/messages.h"
#include "platform/audio/wav.h"
#include "platform/engine/engine.h"
#include "platform/engine/paths.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/play_scene.h"
#include "play/player_controller.h"
#include "play/recorded_track.h"
#include "scene_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

// Installs itself as the game's message dialog for as long as it lives and keeps each text in
// order, so a test can check both what was said and that nothing was. The destructor uninstalls
// it, leaving no pointer to a dead object.
class Messages : public MessageDialog {
  public:
    Messages() { SetMessageDialog(this); }
    ~Messages() override { SetMessageDialog(nullptr); }
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// A service that fails the first `failures` downloads and answers the retry question.
class FakeShell : public RecordedMusicShell {
  public:
    void ShowLoading() override { ++shows; }
    void HideLoading() override { ++hides; }
    // Answers inside the call, with no frames passing. The url is counted before the comparison,
    // so with `failures` at 1 the first call gives null (1 > 1 is false) and the second gives the
    // clip (2 > 1).
    void GetAudioClip(const std::string& url, std::function<void(Clip)> done) override {
        urls.push_back(url);
        done(int(urls.size()) > failures ? clip : nullptr);
    }
    void Confirm(const std::string& question, std::function<void(bool)> answer) override {
        questions.push_back(question);
        answer(retry);
    }
    int failures = 0, shows = 0, hides = 0;
    bool retry = true;
    Clip clip = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>(64, 1));
    std::vector<std::string> urls, questions;
};

class RecordedTrackScenario : public testing::PlaySceneFixture {
  protected:
    void SetUp() override {
        PlaySceneFixture::SetUp();
        // Kept so that TearDown can restore the process-wide asset directory for later tests.
        previousAssets_ = paths::AssetDir();
        paths::SetAssetDir(assets.path());
        std::filesystem::create_directories(assets / "catalogue");
        std::filesystem::create_directories(assets / "audio");
        // Has to follow the base SetUp, whose ResetAll clears the level group. The packaged paths
        // in these tests, such as "../audio/tune.wav", are written relative to this catalogue
        // directory.
        LevelGroupController::SetLevelGroupRefs(assets / "catalogue" / "levels.json",
                                                assets / "catalogue" / "levels.json");
        // Two seconds of quiet stereo: a real file for the player that sounds.
        audio::WavWriter w;
        ASSERT_TRUE(w.Open(assets / "audio" / "tune.wav", 8000));
        // Interleaved samples: 16000 frames at 8000 Hz make two seconds, and two channels make
        // 32000 floats. Write is given the count of frames, not of samples.
        std::vector<float> frames(2 * 16000, 0.f);
        ASSERT_TRUE(w.Write(frames.data(), 16000));
        ASSERT_TRUE(w.Close());
    }
    void TearDown() override {
        // The scene goes first, while the statics its parts use are still set. The base fixture's
        // TearDown is skipped because its engine reset and ResetAll are done here, with the shell
        // and asset directory put back around them.
        engine.reset();
        RecordedMusicShell::Install(nullptr);
        ResetAll();
        paths::SetAssetDir(previousAssets_);
        FreshInstall::TearDown();
    }

    // The song itself travels in `file.bytes`, so it loads whatever becomes of the recording. Only
    // `localPath` and `url` decide where the recorded track is sought.
    static LevelInfo Level(std::string localPath, std::string url = {}) {
        LevelInfo l;
        l.name = "Recorded";
        l.localId = "recorded";
        l.levelInfoType = LevelInfoType::Remote;
        l.file.bytes = std::make_shared<const std::vector<uint8_t>>(
            SongBytes({NoteRun(16, 480, 480, {60, 64, 67, 72})}));
        l.activeTracks = {0};
        l.mode = LevelMode::RealMusic;
        l.localPath = std::move(localPath);
        l.url = std::move(url);
        return l;
    }

    // Any shell or asset a test needs must be in place before this call, since the track is loaded
    // during start-up. The returned scene belongs to the engine and is gone once that is reset.
    PlayScene& Scene(const LevelInfo& level) {
        UserSettings::Instance().numberOfCompletes = 3;
        PlayScene& s = BuildPlayScene(*engine, {level, -1, LevelControllerMode::Default});
        engine->Step();  // start-up
        return s;
    }
    static RecordedMusic* Music(PlayScene& s) {
        return s.level->gameObject().GetComponent<RecordedMusic>();
    }
    // Each step is 1/60 s on the fixed clock, so 30 frames are half a second.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step();
    }

    testing::TempDir assets{"zorvane-assets"};
    Messages messages;

  private:
    std::filesystem::path previousAssets_;
};

TEST_F(RecordedTrackScenario, PackagedTrackStartsAtTheFirstNotePausesResumesAndFollowsTheSong) {
    PlayScene& s = Scene(Level("../audio/tune.wav"));
    RecordedMusic* music = Music(s);
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->loaded());
    EXPECT_TRUE(messages.shown.empty());

    s.level->Play();
    // Silent through the run-up; the character's reaching z 0 starts song and track together.
    int frames = 0;
    // Gives up after 600 frames, ten seconds; the assertion after the loop then tells a start from
    // a timeout.
    while (!s.songPlayer.IsPlaying() && frames++ < 600) {
        EXPECT_FALSE(music->IsPlaying());
        engine->Step();
    }
    ASSERT_TRUE(s.songPlayer.IsPlaying());
    EXPECT_GE(PlayerController::instance->transform().position().z, 0.f);
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_EQ(s.songPlayer.Volume(), 0.f);  // the recording is what is heard

    Frames(90);
    const double songSeconds = s.songPlayer.PositionMs() / 1000;
    EXPECT_GT(songSeconds, 1.0);
    // Allows one frame on top of the permitted drift, as the two clocks may be read a frame apart.
    EXPECT_NEAR(music->TimeSeconds(), songSeconds, MusicLoop::kTrackDriftSeconds + 1.0 / 60);
    EXPECT_FLOAT_EQ(float(music->playback()->Pitch()), float(s.songPlayer.Speed()));
    // A track that drifts is pulled back onto the song's clock.
    music->SetTimeSeconds(songSeconds + 0.5);
    Frames(1);
    EXPECT_NEAR(music->TimeSeconds(), s.songPlayer.PositionMs() / 1000,
                MusicLoop::kTrackDriftSeconds);

    s.level->Pause();
    EXPECT_FALSE(music->IsPlaying());
    const double pausedAt = music->TimeSeconds();
    Frames(30);
    EXPECT_DOUBLE_EQ(music->TimeSeconds(), pausedAt);
    s.level->Resume();
    EXPECT_TRUE(music->IsPlaying());
    Frames(30);
    // Thirty frames add about 0.5 s; asking for 0.4 leaves room for the track being realigned with
    // the song.
    EXPECT_GT(music->TimeSeconds(), pausedAt + 0.4);

    // A loss stops the recording with the song, once the character has fallen.
    s.level->LoseLevel();
    // The song is not paused at once by LoseLevel, so the frames are run until it is; RunUntil
    // returns false if 600 pass first.
    EXPECT_TRUE(engine->RunUntil([&] { return s.songPlayer.IsPaused(); }, 600));
    EXPECT_TRUE(GameController::failed);
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(RecordedTrackScenario, NoTrackToLoadTellsThePlayerAndTheLevelStillPlays) {
    struct Case {
        const char* name;
        const char* localPath;
    };
    // From the catalogue directory, the second path climbs three levels and so ends outside the
    // asset directory.
    for (const Case& k :
         {Case{"missing file", "../audio/missing.ogg"},
          Case{"outside the assets", "../../../etc/hostname"}, Case{"neither url nor path", ""}}) {
        SCOPED_TRACE(k.name);
        engine.reset();
        ResetAll();
        // ResetAll has just cleared the references made in SetUp, so each case sets them again
        // before building its scene.
        LevelGroupController::SetLevelGroupRefs(assets / "catalogue" / "levels.json",
                                                assets / "catalogue" / "levels.json");
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        messages.shown.clear();
        PlayScene& s = Scene(Level(k.localPath));
        ASSERT_TRUE(s.level->song.loaded());
        ASSERT_NE(Music(s), nullptr);
        EXPECT_FALSE(Music(s)->loaded());
        // Comparing the whole list also catches a message shown twice.
        EXPECT_EQ(messages.shown, std::vector<std::string>{RecordedMusic::kNoTrackMessage});
        s.level->Play();
        EXPECT_TRUE(engine->RunUntil([&] { return s.songPlayer.IsPlaying(); }, 600));
    }
}

TEST_F(RecordedTrackScenario, DownloadShowsTheIndicatorAndAsksToTryAgainWhenNothingArrives) {
    FakeShell shell;
    shell.failures = 1;
    RecordedMusicShell::Install(&shell);
    PlayScene& s = Scene(Level("../audio/tune.wav", "canon.ogg"));
    Frames(3);
    // The url wins over the packaged path; the second try brings the clip.
    EXPECT_EQ(shell.urls, (std::vector<std::string>{"canon.ogg", "canon.ogg"}));
    EXPECT_EQ(shell.questions, std::vector<std::string>{RecordedMusic::kRetryQuestion});
    // One show and one hide for each attempt, so the indicator does not stay up while the retry
    // question is asked.
    EXPECT_EQ(shell.shows, 2);
    EXPECT_EQ(shell.hides, 2);
    EXPECT_TRUE(Music(s)->loaded());
    EXPECT_TRUE(messages.shown.empty());

    // Declining leaves the level without its track and says nothing more.
    engine.reset();
    // This clears the catalogue references too; they are not set again because the next level has
    // a url and no packaged path.
    ResetAll();
    engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
    FakeShell declining;
    // More failures than the test could reach, so only the refused retry ends the attempts: one
    // url, one question.
    declining.failures = 100;
    declining.retry = false;
    RecordedMusicShell::Install(&declining);
    PlayScene& t = Scene(Level("", "canon.ogg"));
    Frames(3);
    EXPECT_EQ(declining.urls.size(), 1u);
    EXPECT_EQ(declining.questions.size(), 1u);
    EXPECT_FALSE(Music(t)->loaded());
    // The list was not cleared between the two halves, so this covers both.
    EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace zv
