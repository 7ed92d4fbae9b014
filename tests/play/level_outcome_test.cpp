/*
 * Ends a level by loss and by win and checks what follows as time passes: the song stops, the
 * runner falls or steps back, and a panel appears after a delay. `Level` wires a laid-out
 * controller to a score, an outcome and a game controller and runs one frame, so a test calls it
 * before using them. The tests then call `LoseLevel` or `WinLevel`, pass time, and read the
 * panels, the static game flags, the profile and the recorded shell calls. The `Countdown` tests
 * put a revive offer with buttons and adverts on top of the same level.
 */
#include "play/level_outcome.h"

#include <gtest/gtest.h>

#include "outcome_fixture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/outcome_screens.h"
#include "play/play_link.h"
#include "play/player_controller.h"
#include "play/score_controller.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

// A laid-out level with its score, outcome and game controller, and the runner on it.
class LevelEnd : public testing::OutcomeFixture {
  protected:
    void SetUp() override {
        OutcomeFixture::SetUp();
        MakeCatalogue(3);
    }
    void TearDown() override {
        // The outcome was built from the score, and both from the controller, so they are released
        // in reverse order and before the base fixture takes the scene down.
        outcome.reset();
        score.reset();
        OutcomeFixture::TearDown();
    }

    // Eight notes a beat apart (0.5 s at 120 BPM), laid out; `control` the scheme.
    LevelController& Level(ControlType control = ControlType::Default) {
        songPlayer.SetSink(&songSink);
        LevelInfo info = LevelFixture::Catalogue(SongBytes({NoteRun(8, 480, 480, {60, 64, 67})}));
        info.localId = "song-0";
        LevelController& c = NewController(info);
        // `NewController` points the controller at the fixture's own profile; here it is moved to
        // the shared settings instance before loading and layout.
        c.profile = &UserSettings::Instance();
        c.levelInfo.activeTracks = {0};
        c.tuning.controlType = control;
        GameObject& intro = engine.CreateObject("Intro");
        c.hud.introCanvas = &intro;
        c.LoadMidiFile();
        EXPECT_TRUE(c.GenerateTilesNew());
        // The intro is switched off as it would be during play, which lets the revive test see it
        // come back on.
        intro.SetActive(false);
        GameController& g = NewGame();
        g.level = &c;
        lose = &engine.CreateObject("Lose Panel");
        lose->SetActive(false);
        win = &engine.CreateObject("Win Panel");
        win->SetActive(false);
        g.losePanel = lose;
        g.winPanel = win;
        // The order matters: the score needs the controller, the outcome needs the score and the
        // game controller, and the controller gets its pointers to both before the runner is
        // created and the first frame runs.
        score = std::make_unique<ScoreController>(c);
        outcome = std::make_unique<LevelOutcome>(c, *score, g);
        c.scoreController = score.get();
        c.outcome = outcome.get();
        runner = &CreatePlayerCharacter(engine, &c, &link);
        engine.Step();
        return c;
    }

    GameController& game() { return *GameController::instance; }

    testing::CommandSink songSink;
    PlayLink link;
    std::unique_ptr<ScoreController> score;
    std::unique_ptr<LevelOutcome> outcome;
    PlayerController* runner = nullptr;
    GameObject* lose = nullptr;
    GameObject* win = nullptr;
};

// Follows one loss in time. The camera request and the end flags come at once, the song is still
// playing at that moment and is paused 0.1 s later, and the panel is hidden at 0.9 s but shown at
// 1.2 s.
TEST_F(LevelEnd, ARunnerThatFallsStopsTheSongAndTheLosePanelFollows) {
    LevelController& c = Level(ControlType::Default);
    std::vector<FailCamera> cameras;
    outcome->raiseFailCamera = [&](FailCamera f) { cameras.push_back(f); };
    songPlayer.Play();
    Pass(1);
    outcome->LoseLevel();
    EXPECT_TRUE(GameController::gameEnded);
    EXPECT_TRUE(GameController::failed);
    EXPECT_EQ(cameras, std::vector<FailCamera>{FailCamera::Fail});
    EXPECT_FALSE(runner->isKinematic);
    EXPECT_FALSE(songPlayer.IsPaused());
    Pass(0.1);
    EXPECT_TRUE(songPlayer.IsPaused());
    EXPECT_EQ(shell.failReports, 1);
    Pass(0.8);
    EXPECT_FALSE(lose->activeSelf());
    Pass(0.3);
    EXPECT_TRUE(lose->activeSelf());
    (void)c;
}

// The first call decides the attempt, so the second loss and the later win must leave no trace.
// The 1.5 s wait is longer than the panel delay, so a win panel wrongly scheduled would be visible
// by then.
TEST_F(LevelEnd, AnAttemptEndsOnce) {
    Level();
    outcome->LoseLevel();
    outcome->LoseLevel();
    outcome->WinLevel();
    Pass(1.5);
    EXPECT_EQ(profile().numberOfFails, 1);
    EXPECT_EQ(profile().numberOfCompletes, 0);
    EXPECT_EQ(shell.failReports, 1);
    EXPECT_FALSE(win->activeSelf());
}

// With the tap scheme there is no fall to wait for: the song is paused before another frame runs,
// and within 0.4 s the runner is 6 units behind the `z` noted just before the loss.
TEST_F(LevelEnd, TapLevelsStopAtOnceAndStepBack) {
    Level(ControlType::Tap);
    songPlayer.Play();
    Pass(1);
    const float z = runner->transform().position().z;
    outcome->LoseLevel();
    EXPECT_TRUE(songPlayer.IsPaused());
    Pass(0.4);
    EXPECT_NEAR(runner->transform().position().z, z - 6, 0.01);
}

TEST_F(LevelEnd, TheLosePanelWaitsForAUserName) {
    Level();
    // An unanswered request for the name. Two seconds pass, well over the usual delay, and the
    // panel stays hidden; it is looked for again 1.1 s after the answer arrives.
    shell.username = {};
    outcome->LoseLevel();
    Pass(2);
    EXPECT_FALSE(lose->activeSelf());
    shell.username.SetResult();
    Pass(1.1);
    EXPECT_TRUE(lose->activeSelf());
}

TEST_F(LevelEnd, NoReviveInTheFirstTenSecondsOrBeforeTwoCompletions) {
    LevelController& c = Level();
    GameObject& main = engine.CreateObject("Main");
    GameObject& countdown = engine.CreateObject("Countdown");
    auto& screen = lose->AddComponent<LoseScreenController>();
    screen.mainScreen = &main;
    screen.countdownScreen = &countdown;
    screen.level = &c;
    // Both conditions have to hold, and the time limit is inclusive: 2 completions at 9000 ms give
    // the main screen, while 5 completions at exactly 10000 ms give the countdown.
    struct Case {
        int completes;
        double songMs;
        bool countdown;
    } cases[] = {{1, 12000, false}, {2, 9000, false}, {2, 12000, true}, {5, 10000, true}};
    for (const Case& k : cases) {
        // Joins both inputs in one number to identify a failing case, for example 2 * 100000 +
        // 9000 = 209000.
        SCOPED_TRACE(k.completes * 100000 + k.songMs);
        profile().numberOfCompletes = k.completes;
        songPlayer.SetTimeMs(k.songMs);
        // The screen chooses when its panel is activated, so the profile and song time are set
        // first, and the panel is switched off after the checks to make the next activation a
        // fresh one.
        lose->SetActive(true);
        EXPECT_EQ(countdown.activeSelf(), k.countdown);
        EXPECT_EQ(main.activeSelf(), !k.countdown);
        lose->SetActive(false);
    }
}

TEST_F(LevelEnd, AReviveKeepsTheCountersAndRestartsShortlyBeforeTheNextNote) {
    LevelController& c = Level();
    songPlayer.Play();
    Pass(2.2);
    c._score = 17;
    c._diamonds = 9;
    c._stars = 1;
    // A copy, so it can still be compared after the loss and the revive. A `nextIndex` above 0
    // proves that the run has left the start region, which has its own revive rule.
    const NoteRegion active = c.layout.activeRegion;
    ASSERT_GT(active.nextIndex, 0);
    outcome->LoseLevel();
    Pass(1.5);
    ASSERT_TRUE(lose->activeSelf());
    GameObject& joint = engine.CreateObject("Joint");
    outcome->SetFailJoint(joint);

    int gameCameras = 0;
    outcome->raiseGameCamera = [&] { ++gameCameras; };
    // Takes the route of a finished rewarded video rather than calling the outcome directly, so
    // the game controller's part of the revive is covered too.
    game().HandleRewardedAdControllerSuccess(AdRewardMode::Resurrect);
    EXPECT_FALSE(GameController::gameStarted);
    EXPECT_FALSE(GameController::gameEnded);
    EXPECT_FALSE(GameController::failed);
    EXPECT_FALSE(lose->activeSelf());
    EXPECT_TRUE(c.hud.introCanvas->activeSelf());
    EXPECT_EQ(gameCameras, 1);
    EXPECT_EQ(outcome->fallJoint(), nullptr);
    EXPECT_TRUE(runner->resurrecting);

    // The song waits a little before the next note, which is where the runner goes.
    const MidiEventData* next = nullptr;
    for (const MidiEventData& d : c.layout.planes)
        if (d.listEvent().Index == active.nextIndex)
            next = &d;
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(outcome->RevivePlacement(), next);
    // The restart tick is the note's distance divided by units per tick, cut to a whole number. It
    // must lie before the note's own tick, giving the player time to react, yet after the start of
    // the region where the run was lost.
    EXPECT_EQ(songPlayer.CurrentTick(), int64_t(next->position.z / c.effectiveUnitsPerTick()));
    EXPECT_LT(songPlayer.CurrentTick(), next->listEvent().Tick);
    EXPECT_GT(songPlayer.CurrentTick(), active.startTicks);
    EXPECT_TRUE(songPlayer.IsPaused());
    Pass(1.1);
    EXPECT_NEAR(runner->transform().position().z, next->position.z, 0.01);

    EXPECT_EQ(c._score, 17);
    EXPECT_EQ(c._diamonds, 9);
    EXPECT_EQ(c._stars, 1);
    EXPECT_EQ(c.layout.activeRegion.nextIndex, active.nextIndex);
}

// The two ends of the track. Before any note is reached the runner is put at the first plane; in
// the region of the last note, with nothing after it, the last plane itself is used.
TEST_F(LevelEnd, ReviveOnTheStartRegionOrTheLastNoteStaysOnTheTrack) {
    LevelController& c = Level();
    EXPECT_EQ(outcome->RevivePlacement(), &c.layout.planes.front());
    c.layout.activeRegion = c.layout.noteRegionMap.at(c.layout.planes.back().listEvent().Index);
    EXPECT_EQ(outcome->RevivePlacement(), &c.layout.planes.back());
}

TEST_F(LevelEnd, AWinUnlocksTheNextSongAndShowsTheWinPanelASecondLater) {
    LevelController& c = Level();
    GameObject& hud = engine.CreateObject("HUD");
    outcome->hud = &hud;
    int winCameras = 0;
    outcome->raiseWinCamera = [&] { ++winCameras; };
    ScoreScreenValues result;
    score->scoreScreenControllers = {&result};
    c._score = 5;
    outcome->WinLevel();
    EXPECT_TRUE(GameController::gameEnded);
    EXPECT_FALSE(hud.activeSelf());
    EXPECT_EQ(winCameras, 1);
    // The level was given the id `song-0`, so exactly one unlock is expected, that of its
    // successor in the catalogue of three.
    EXPECT_EQ(profile().unlockedSongs, std::vector<std::string>{"song-1"});
    EXPECT_EQ(shell.properties["finished_first_level"], "true");
    EXPECT_EQ(result.newScore, 5);
    Pass(0.9);
    EXPECT_FALSE(win->activeSelf());
    Pass(0.2);
    EXPECT_TRUE(win->activeSelf());
}

TEST_F(LevelEnd, TheWinPanelOffersTheMultiplierOnlyWithDiamondsAndTwoCompletions) {
    LevelController& c = Level();
    GameObject& main = engine.CreateObject("Main");
    GameObject& multiplier = engine.CreateObject("Multiplier");
    auto& screen = win->AddComponent<WinScreenController>();
    screen.mainScreen = &main;
    screen.multiplierScreen = &multiplier;
    screen.level = &c;
    // Completions are already sufficient for both activations, so the diamonds alone change the
    // outcome from the main screen to the multiplier.
    profile().numberOfCompletes = 2;
    win->SetActive(true);
    EXPECT_TRUE(main.activeSelf());  // no diamonds
    win->SetActive(false);
    c._diamonds = 4;
    win->SetActive(true);
    EXPECT_TRUE(multiplier.activeSelf());
    EXPECT_FALSE(main.activeSelf());
}

class Countdown : public LevelEnd {
  protected:
    CountdownScreenController& Screen() {
        Level();
        Canvas& canvas = CreateCanvas("Countdown");
        GameObject& o = canvas.gameObject();
        // The object stays inactive while its widgets and links are filled in; the countdown
        // starts when a test activates it, by which time they must be in place.
        o.SetActive(false);
        auto& s = o.AddComponent<CountdownScreenController>();
        auto widget = [&](const char* name) -> GameObject& {
            return CreateUiObject(name, &RectTransform::Of(o)).gameObject();
        };
        s.countdownImage = &widget("Fill").AddComponent<Image>();
        s.numberText = &widget("Number").AddComponent<Text>();
        s.noThanksButton = &widget("No Thanks").AddComponent<Button>();
        s.reviveButton = &widget("Revive").AddComponent<Button>();
        s.outcome = outcome.get();
        s.ads = ads;
        ends = 0;
        subscription = s.onEndOrSkip.Subscribe([this] { ++ends; });
        return s;
    }
    int ends = 0;
    Subscription subscription;
};

TEST_F(Countdown, CountsDownShowsNoThanksAfterTwoSecondsAndEndsOnce) {
    CountdownScreenController& s = Screen();
    s.gameObject().SetActive(true);
    EXPECT_EQ(s.numberText->text, "5");
    EXPECT_FALSE(s.noThanksButton->gameObject().activeSelf());
    Pass(1.5);
    // The number is rounded up: after 1.5 of 5 seconds 3.5 remain, shown as 4, while the fill
    // follows the exact share, 3.5 / 5 = 0.7.
    EXPECT_EQ(s.numberText->text, "4");
    EXPECT_NEAR(s.countdownImage->fillAmount, 1 - 1.5 / 5, 0.02);
    Pass(0.6);
    EXPECT_TRUE(s.noThanksButton->gameObject().activeSelf());
    Pass(3);
    EXPECT_EQ(ends, 1);  // ran out; no interstitial in the app's first 20 s
    Pass(1);
    EXPECT_EQ(ends, 1);
}

TEST_F(Countdown, NoThanksDropsAHangingRunnerFirstThenShowsAnInterstitial) {
    AdsAllowed();
    CountdownScreenController& s = Screen();
    s.gameObject().SetActive(true);
    outcome->SetFailJoint(engine.CreateObject("Joint"));
    Pass(2.1);
    s.noThanksButton->Press();
    // A second press must not start a second exit. The joint is gone right after the presses, the
    // advert opens between 0.7 s and 0.9 s later, and `onEndOrSkip` waits until the advert is
    // closed.
    s.noThanksButton->Press();
    EXPECT_EQ(outcome->fallJoint(), nullptr);
    Pass(0.7);
    EXPECT_FALSE(mediation->panel().showing);
    Pass(0.2);
    ASSERT_TRUE(mediation->panel().showing);
    EXPECT_EQ(mediation->panel().placement, "revive-countdown");
    EXPECT_EQ(ends, 0);
    mediation->Close();
    Pass(0.1);
    EXPECT_EQ(ends, 1);
}

TEST_F(Countdown, TheReviveButtonFollowsRewardedAvailability) {
    CountdownScreenController& s = Screen();
    s.gameObject().SetActive(true);
    Pass(1.5);  // the first rewarded video loads
    EXPECT_TRUE(s.reviveButton->interactable());
    int revives = 0;
    // The revive action is replaced by a counter, so the test follows the press through the video
    // to a single call without needing a lost level.
    game().resurrect = [&] { ++revives; };
    s.reviveButton->Press();
    EXPECT_FALSE(s.reviveButton->interactable() && mediation->IsRewardedAvailable());
    Pass(5.5);
    EXPECT_EQ(revives, 1);
}

}  // namespace
}  // namespace zv
