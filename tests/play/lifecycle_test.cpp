// The level lifecycle in the real play scene on a fixed clock: start-up, Play and its
// delayed start, the tutorial, a continue after a revive, pause and the application notices,
// and the headless game played to its end.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../core/profile_fixture.h"
#include "../track/song_fixture.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/headless_play.h"
#include "play/level_controller.h"
#include "play/level_stage.h"
#include "play/music_loop.h"
#include "play/play_scene.h"
#include "play/player_controller.h"
#include "scene_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

using testing::Note;
using testing::NoteRun;
using testing::SongBytes;

// A song of 24 notes, short enough for the headless autopilot run to reach its end within that
// test's limit of 120 seconds.
std::vector<uint8_t> Tune() {
    return SongBytes({NoteRun(24, 480, 240, {60, 64, 67, 72, 67, 64})});
}

// The record carries the song bytes itself and names its active track, so a scene can be built
// from it directly. All these levels share one `localId`, and `mode` is the part that tests vary.
LevelInfo Level(const std::vector<uint8_t>& bytes, LevelMode mode = LevelMode::Default) {
    LevelInfo l;
    l.name = "Tune";
    l.localId = "tune";
    l.levelInfoType = LevelInfoType::Remote;
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
    l.activeTracks = {0};
    l.mode = mode;
    return l;
}

// Builds the real play scene on the fixture's engine. Tests drive it through the controller's own
// entry points and advance it by frames, so delays are counted in frames and repeat exactly.
class Lifecycle : public testing::PlaySceneFixture {
  protected:
    // The play scene for `level`, started (start-up has run).
    PlayScene& Scene(const LevelInfo& level, int completes = 0) {
        // Set before the step below, because start-up reads it: with 0 completions the skins, home
        // and editor buttons are hidden in that first frame.
        UserSettings::Instance().numberOfCompletes = completes;
        PlayScene& s = BuildPlayScene(*engine, {level, -1, LevelControllerMode::Default});
        LevelController& c = *s.level;
        // The loop takes the address of each HUD field so that it can assign to it. The objects
        // must exist before the step, or start-up would have no buttons to show or hide.
        for (GameObject** b : {&c.hud.skinsButton, &c.hud.homeButton, &c.hud.editorButton,
                               &c.hud.pauseButton, &c.hud.introCanvas})
            *b = &engine->CreateObject("Button");
        engine->Step();
        return s;
    }
    // One frame is 1/60 s, so 60 frames are one second and the 24 frames used for piano tiles are
    // 0.4 s.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->Step();
    }
};

TEST_F(Lifecycle, DefaultWithoutARecordPlaysTheFirstCatalogueSong) {
    LevelInfo first = Level(Tune());
    first.name = "First";
    LevelInfo second = Level(Tune());
    second.name = "Second";
    // Filled before the scene is built with an empty request, since the controller falls back to
    // the front of this list when it has no record to play.
    LevelGroupController::levelGroup.levelInfos = {first, second};
    LevelController& c = *BuildPlayScene(*engine, {}).level;
    engine->Step();
    EXPECT_EQ(c.levelInfo.name, "First");
    EXPECT_TRUE(c.song.loaded());

    // A mode outside the known values has to be refused with an exception rather than quietly
    // treated as one of them.
    c.request.mode = static_cast<LevelControllerMode>(7);
    EXPECT_THROW(c.AssignLevelInfo(), std::invalid_argument);
}

TEST_F(Lifecycle, FirstPlayHidesButtonsAndShowsItsTutorialBeforeTheSong) {
    PlayScene& s = Scene(Level(Tune()), 0);
    LevelController& c = *s.level;
    EXPECT_FALSE(c.hud.skinsButton->activeSelf());
    EXPECT_FALSE(c.hud.homeButton->activeSelf());
    EXPECT_FALSE(c.hud.editorButton->activeSelf());
    ASSERT_NE(PlayerController::instance, nullptr);
    // The character begins `initialSpace` units before the start line at z = 0, and the run-up
    // over that distance is what later holds back the song.
    EXPECT_FLOAT_EQ(PlayerController::instance->transform().position().z, -c.tuning.initialSpace);

    // The piano tiles entry comes first but does not fit a default level, so the first-play entry
    // behind it must be the one shown.
    c.tutorials = {TutorialType::PianoTiles, TutorialType::FirstPlay};
    std::vector<TutorialType> shown;
    // Keeps the callback that reports the panel as closed, so the test chooses the moment. Until
    // it is called, 120 frames (2 s) pass without the song or the game starting.
    std::function<void()> hide;
    c.showTutorial = [&](TutorialType t, std::function<void()> hidden) {
        shown.push_back(t);
        hide = std::move(hidden);
    };
    c.Play();
    Frames(120);
    ASSERT_EQ(shown, std::vector<TutorialType>{TutorialType::FirstPlay});
    EXPECT_FALSE(s.songPlayer.IsPlaying());  // waits for the panel
    EXPECT_FALSE(GameController::gameStarted);
    EXPECT_TRUE(c.hud.introCanvas->activeSelf());

    // Closing the panel lets the interrupted start go on: one frame later the tutorial is recorded
    // as completed, the game counts as started and the intro gives way to the pause button. The
    // song itself is still waiting for the run-up.
    hide();
    Frames(1);
    EXPECT_TRUE(UserSettings::Instance().completedTutorials[TutorialType::FirstPlay]);
    EXPECT_TRUE(GameController::gameStarted);
    EXPECT_FALSE(c.hud.introCanvas->activeSelf());
    EXPECT_TRUE(c.hud.pauseButton->activeSelf());
    EXPECT_FALSE(c.autoPilotCurve.empty());
    // The song starts once the character has run up to the start line.
    engine->RunUntil([&] { return s.songPlayer.IsPlaying(); }, 600);
    EXPECT_TRUE(s.songPlayer.IsPlaying());
    EXPECT_GE(PlayerController::instance->transform().position().z, 0.f);
    // The profile still has no completions, so it is the completion mark on the tutorial that
    // keeps it from being offered again.
    EXPECT_FALSE(c.GetTutorialItem());
}

TEST_F(Lifecycle, SecondPlayAfterAReviveResumesWithTheSlowMotionRamp) {
    PlayScene& s = Scene(Level(Tune()), 3);
    LevelController& c = *s.level;
    int tutorials = 0;
    c.tutorials = {TutorialType::FirstPlay};
    c.showTutorial = [&](TutorialType, std::function<void()> hidden) {
        ++tutorials;
        hidden();
    };
    c.Play();
    engine->RunUntil([&] { return s.songPlayer.IsPlaying(); }, 600);
    ASSERT_TRUE(s.songPlayer.IsPlaying());
    EXPECT_EQ(c.tracksBuilt, 1);
    const size_t planes = c.layout.planes.size();

    s.songPlayer.Pause();  // as a loss leaves it
    // The same call as the first start, but with a paused song it continues the run. Building the
    // track again would lose the player's place, so the build count and the number of planes must
    // not change.
    c.Play();
    Frames(1);
    EXPECT_EQ(c.tracksBuilt, 1);
    EXPECT_EQ(c.layout.planes.size(), planes);
    EXPECT_EQ(tutorials, 0);  // completes 3: no first-play tutorial
    EXPECT_FALSE(s.songPlayer.IsPaused());
    // Time runs slowed right after the continue and climbs back. The last check asks for exactly
    // 1, so the ramp must not overshoot.
    EXPECT_LT(engine->time().timeScale, 1.f);
    engine->RunUntil([&] { return engine->time().timeScale >= 1.f; }, 600);
    EXPECT_FLOAT_EQ(engine->time().timeScale, 1.f);
}

TEST_F(Lifecycle, TutorialIsTheFirstDueItemThatFitsTheLevel) {
    LevelController& c = *Scene(Level(Tune()), 3).level;
    // The order of this list decides between candidates. In piano tiles with 0 completions both
    // the first-play and the piano tiles entry are due, and the first-play one wins because it
    // stands earlier; with 3 completions it drops out and the piano tiles entry is found.
    c.tutorials = {TutorialType::FlyMode, TutorialType::FirstPlay, TutorialType::PianoTiles,
                   TutorialType::ZigZagMode, TutorialType::BlocksMode};
    struct Case {
        LevelMode mode;
        int completes;
        std::optional<TutorialType> expected;
    };
    for (const Case& k : {Case{LevelMode::Default, 3, std::nullopt},
                          Case{LevelMode::Default, 0, TutorialType::FirstPlay},
                          Case{LevelMode::PianoTiles, 0, TutorialType::FirstPlay},
                          Case{LevelMode::PianoTiles, 3, TutorialType::PianoTiles},
                          Case{LevelMode::ZigZag, 3, TutorialType::ZigZagMode},
                          Case{LevelMode::Blocks, 3, TutorialType::BlocksMode},
                          Case{LevelMode::RealMusic, 3, std::nullopt}}) {
        // Mode and completions in one number: the last digit is the completions, the digits before
        // it the mode's value.
        SCOPED_TRACE(int(k.mode) * 10 + k.completes);
        c.levelInfo.mode = k.mode;
        UserSettings::Instance().numberOfCompletes = k.completes;
        EXPECT_EQ(c.GetTutorialItem(), k.expected);
    }
    c.levelInfo.mode = LevelMode::PianoTiles;
    // With its only fitting entry completed, the level has no tutorial left, and the search does
    // not fall back to one for another mode.
    UserSettings::Instance().completedTutorials[TutorialType::PianoTiles] = true;
    EXPECT_EQ(c.GetTutorialItem(), std::nullopt);
}

TEST_F(Lifecycle, ModeToggleAndShareGoThroughTheNavigation) {
    // Records the requests in place of carrying them out, so the controller survives a restart or
    // a jump to the editor and can be examined afterwards.
    struct Recorder : LevelNavigation {
        void RestartScene() override { ++restarts; }
        void ShareText(const std::string& subject, const std::string& text) override {
            shared = subject + "|" + text;
        }
        void LoadEditor(std::optional<LevelInfo> level) override {
            editorLevel = level;
            ++editors;
        }
        int restarts = 0, editors = 0;
        std::string shared;
        std::optional<LevelInfo> editorLevel;
    } nav;
    LevelInfo blocks = Level(Tune(), LevelMode::Blocks);
    blocks.id = "K3Y";
    LevelController& c = *Scene(blocks, 3).level;
    c.navigation = &nav;
    EXPECT_TRUE(c.modeToggleShown);
    // The toggle stores the choice to play the level as default and then asks for a restart, so
    // the new mode is in force for the next load. Using it also clears the tooltip flag in the
    // settings.
    c.OnToggleMode();
    EXPECT_EQ(nav.restarts, 1);
    EXPECT_TRUE(c.DefaultModeDisabled());
    EXPECT_EQ(c.LevelInfoMode(), LevelMode::Default);
    EXPECT_FALSE(UserSettings::Instance().defaultModeTooltip);
    c.Share();
    EXPECT_EQ(nav.shared, "Play My Level|I created this song in Zorvane. \nDownload it " +
                              nav.LandingPage() + " and use the code K3Y");
    // Returning from a preview hands the level back to the editor, while `OpenEditor` passes no
    // level at all, which replaces the one recorded just before.
    c.request.mode = LevelControllerMode::Preview;
    c.GoBackToEditorScreen(false);
    ASSERT_TRUE(nav.editorLevel);
    EXPECT_EQ(nav.editorLevel->id, "K3Y");
    c.OpenEditor();
    EXPECT_FALSE(nav.editorLevel);
}

TEST_F(Lifecycle, PianoTilesCountsAsStartedHalfASecondAfterPlay) {
    PlayScene& s = Scene(Level(Tune(), LevelMode::PianoTiles), 3);
    s.level->Play();
    Frames(24);  // 0.4 s
    EXPECT_FALSE(GameController::gameStarted);
    // The total is now 33 frames, 0.55 s, just past the half second.
    Frames(9);
    EXPECT_TRUE(GameController::gameStarted);
}

TEST_F(Lifecycle, PauseResumeAndTheApplicationNotices) {
    PlayScene& s = Scene(Level(Tune()), 3);
    LevelController& c = *s.level;
    c.hud.countdownPanel = &engine->CreateObject("Countdown");
    c.hud.countdownPanel->SetActive(false);
    c.OnApplicationPause(true);  // not playing yet: nothing
    EXPECT_FALSE(c.hud.countdownPanel->activeSelf());

    c.Play();
    engine->RunUntil([&] { return s.songPlayer.IsPlaying(); }, 600);
    c.OnApplicationFocus(true);  // gaining the focus pauses nothing
    EXPECT_FALSE(s.songPlayer.IsPaused());
    // Losing the focus pauses the song and opens the countdown panel. The pause notice that
    // follows finds the song already paused and must leave it so.
    c.OnApplicationFocus(false);
    EXPECT_TRUE(s.songPlayer.IsPaused());
    EXPECT_TRUE(c.hud.countdownPanel->activeSelf());
    c.OnApplicationPause(true);
    EXPECT_TRUE(s.songPlayer.IsPaused());

    c.ResumeDelayed();
    // Both requests are made in the same frame. The song is still paused after 60 frames (1 s) and
    // plays again by 100 frames (about 1.67 s).
    c.ResumeDelayed();  // replaces the first
    Frames(60);
    EXPECT_TRUE(s.songPlayer.IsPaused());
    Frames(40);
    EXPECT_FALSE(s.songPlayer.IsPaused());

    // In the final stage neither notice may pause the song.
    c.isInFinalStage = true;
    c.OnApplicationFocus(false);
    c.OnApplicationPause(true);
    EXPECT_FALSE(s.songPlayer.IsPaused());
}

TEST_F(Lifecycle, HeadlessAutoPilotJudgesEveryNoteASuccess) {
    struct Case {
        LevelMode mode;
        const char* name;
    };
    for (const Case& k :
         {Case{LevelMode::Default, "default"}, Case{LevelMode::PianoTiles, "piano tiles"}}) {
        SCOPED_TRACE(k.name);
        // Each case needs a fresh start: the old engine goes first, then the global state is
        // reset, and only then is a new engine made. The completions are set after the reset so
        // that it cannot undo them.
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 5);
        UserSettings::Instance().numberOfCompletes = 3;
        HeadlessPlayOptions o;
        o.level = Level(Tune(), k.mode);
        o.autopilot = true;
        o.maxSeconds = 120;
        const HeadlessPlayResult r = PlayHeadless(*engine, o);
        ASSERT_TRUE(r.started) << r.message;
        EXPECT_TRUE(r.won);
        EXPECT_FALSE(r.lost);
        EXPECT_EQ(r.misses, 0);
        const LevelController& c = *LevelController::instance;
        // The last note opens the final stage instead of being judged.
        EXPECT_EQ(r.notesJudged, int(c.layout.planes.size()) - (c.isInFinalStage ? 1 : 0));
        EXPECT_EQ(r.perfects + r.goods, r.notesJudged);
        EXPECT_GT(r.score, 0);
        EXPECT_GT(r.songMs, 0);
    }
}

TEST_F(Lifecycle, HeadlessRunThatSteersOffTheTrackLoses) {
    UserSettings::Instance().numberOfCompletes = 3;  // the player can die
    HeadlessPlayOptions o;
    o.level = Level(SongBytes({{{480, 60},
                                {960, 80},
                                {1440, 40},
                                {1920, 90},
                                {2400, 45},
                                {2880, 85},
                                {3360, 50},
                                {3840, 88}}}));
    // The pitches jump between low and high, so a runner steered only to the left cannot keep to
    // the notes.
    o.steer = HeadlessSteer::Left;
    o.maxSeconds = 60;
    const HeadlessPlayResult r = PlayHeadless(*engine, o);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.lost);
    EXPECT_FALSE(r.won);
    EXPECT_GE(r.misses, 1);
    // Each judged note falls in exactly one of the three groups, misses included.
    EXPECT_EQ(r.notesJudged, r.perfects + r.goods + r.misses);
}

TEST_F(Lifecycle, HeadlessRunOfAnUnreadableSongDoesNotStart) {
    HeadlessPlayOptions o;
    // Bytes that are no MIDI file. The failure is reported in the result, with the controller's
    // own message, and not as an exception.
    o.level = Level({'n', 'o', 't', 'M', 'I', 'D', 'I'});
    const HeadlessPlayResult r = PlayHeadless(*engine, o);
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.message, LevelController::kUnreadableMessage);
}

}  // namespace
}  // namespace zv
