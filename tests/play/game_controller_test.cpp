/*
 * Plays out the end of an attempt and what follows from it: counters and unlocks in the profile,
 * questions put to the player, ads that hold back a restart, and the easing of time. Tests call a
 * controller made by NewGame directly, then read the effects from the shell's records, the profile
 * or the controller's static flags. Engine time moves only through Step and Pass, so anything that
 * waits needs one of them before it is checked. Flags and profile are shared by the controllers
 * within a test, so the order of calls matters.
 */
#include "play/game_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "outcome_fixture.h"

namespace zv {
namespace {

class Outcome : public testing::OutcomeFixture {};

TEST_F(Outcome, EveryNewControllerStartsAFreshAttempt) {
    GameController& first = NewGame();
    // The weak pointer watches the first object without keeping it alive, and the id is copied now
    // because `first` must not be used after the second NewGame.
    const std::weak_ptr<int> firstAlive = first.gameObject().lifetime();
    const uint64_t firstId = first.gameObject().id();
    // Statics outlive the controller, so they are given values that a fresh attempt never has;
    // otherwise the checks below would pass even if nothing were reset.
    GameController::gameStarted = GameController::gameEnded = GameController::failed = true;
    GameController::gameStartTime = 3;
    GameController& second = NewGame();
    EXPECT_EQ(GameController::instance, &second);
    // The old controller is gone and this one is new (its memory may well be the old one's).
    EXPECT_TRUE(firstAlive.expired());
    EXPECT_NE(second.gameObject().id(), firstId);
    EXPECT_FALSE(GameController::gameStarted);
    EXPECT_FALSE(GameController::gameEnded);
    EXPECT_FALSE(GameController::failed);
    EXPECT_EQ(GameController::gameStartTime, -1);
}

TEST_F(Outcome, TheErrorBlinkIsShortUntilTheFirstCompletedLevel) {
    GameController& g = NewGame();
    EXPECT_DOUBLE_EQ(g.ErrorEnterDuration(), 0.1);
    EXPECT_DOUBLE_EQ(g.ErrorStayDuration(), 0.1);
    // The durations follow the profile at the time of the call: the same controller answers
    // differently once the count is no longer zero.
    profile().numberOfCompletes = 1;
    EXPECT_DOUBLE_EQ(g.ErrorEnterDuration(), 0.5);
    EXPECT_DOUBLE_EQ(g.ErrorStayDuration(), 12);
}

TEST_F(Outcome, ALossCountsAFailAndEndsTheAttempt) {
    GameController& g = NewGame();
    g.LoseLevel(true);
    EXPECT_TRUE(GameController::gameEnded);
    EXPECT_TRUE(GameController::failed);
    EXPECT_EQ(shell.properties["trial_count"], "1");
    EXPECT_EQ(shell.haptics, std::vector<os::HapticPreset>{os::HapticPreset::Failure});
    // Reading the count after Reset shows that the loss saved it, and did not merely change the
    // settings object in use at the time.
    UserSettings::Reset();
    EXPECT_EQ(profile().numberOfFails, 1);
}

TEST_F(Outcome, AWinUnlocksTheNextSongOnceAndCountsTheCompletion) {
    MakeCatalogue(3);
    NewController(LevelFixture::Catalogue({}));
    GameController& g = NewGame();
    shell.levelIndex = 0;
    g.WinLevel();
    EXPECT_TRUE(GameController::gameEnded);
    EXPECT_FALSE(GameController::failed);
    EXPECT_EQ(profile().unlockedSongs, std::vector<std::string>{"song-1"});
    EXPECT_EQ(profile().numberOfCompletes, 1);
    EXPECT_EQ(shell.properties["max_level"], "1");
    EXPECT_EQ(shell.completeReports, 1);

    // Winning the same level again must not add the same id a second time.
    g.WinLevel();
    EXPECT_EQ(profile().unlockedSongs, std::vector<std::string>{"song-1"});
    shell.levelIndex = 2;  // the last song: nothing after it
    g.WinLevel();
    EXPECT_EQ(profile().unlockedSongs.size(), 1u);

    // The editor's preview is not reported.
    LevelController::instance->request.mode = LevelControllerMode::Preview;
    g.WinLevel();
    // Of the four wins so far the first three were reported. The preview win still counts as a
    // completion, hence the 4 below.
    EXPECT_EQ(shell.completeReports, 3);
    UserSettings::Reset();
    EXPECT_EQ(profile().numberOfCompletes, 4);
}

TEST_F(Outcome, TheReviewIsAskedAtMultiplesOfItsLevelBelowThreeTimesIt) {
    UseRemote(R"({"REVIEW_LVL": 5})");
    GameController& g = NewGame();
    std::vector<int> askedAt;
    for (int c = 1; c <= 16; ++c) {
        const size_t before = shell.questions.size();
        // Each call raises the completion count by one, so `c` is also the count. With the level
        // at 5 the multiples are 5, 10 and 15, but 15 is already three times the level and is left
        // out; running to 16 shows that.
        g.HandleLevelComplete();
        if (shell.questions.size() > before)
            askedAt.push_back(c);
    }
    EXPECT_EQ(askedAt, (std::vector<int>{5, 10}));
    EXPECT_EQ(shell.questions[0], "WOULD YOU LIKE TO WRITE A REVIEW OF THE GAME?");
    EXPECT_TRUE(shell.storePages.empty());  // answered no

    // Accepted once, never asked again.
    profile().numberOfCompletes = 4;
    GameController& h = NewGame();
    shell.answerYes = true;
    h.HandleLevelComplete();
    ASSERT_EQ(shell.storePages.size(), 1u);
    EXPECT_EQ(shell.storePages[0], "https://zorvane.org/review");  // the setting's page
    EXPECT_TRUE(profile().androidReviewAccepted);
    h.HandleLevelComplete();
    h.HandleLevelComplete();
    // The two questions declined in the loop plus the one accepted.
    EXPECT_EQ(shell.questions.size(), 3u);
}

TEST_F(Outcome, TheNotificationPromptComesAtItsLevelOrLaterIfNeverAsked) {
    UseRemote(R"({"NOTIF_LVL": 3})");
    // With the level at 3, a player who was prompted before is asked only on reaching exactly 3,
    // so starting from 4 gives nothing. One who never was is asked at the first completion from 3
    // on, which is 5 when starting from 4.
    struct Case {
        bool prompted;
        int completesBefore;
        std::vector<int> expected;  // completions that prompt
    } cases[] = {
        {true, 0, {3}},
        {false, 0, {3}},
        {false, 4, {5}},
        {true, 4, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.prompted) + " " + std::to_string(k.completesBefore));
        shell.hasPrompted = k.prompted;
        profile().numberOfCompletes = k.completesBefore;
        GameController& g = NewGame();
        engine.Step();  // Start reads the push service's record
        std::vector<int> at;
        // From 0 this covers completions 1 to 4, so a repeated prompt right after the one at 3
        // would show up.
        for (int i = 0; i < 4; ++i) {
            const int before = shell.notificationPrompts;
            g.HandleLevelComplete();
            if (shell.notificationPrompts > before)
                at.push_back(profile().numberOfCompletes);
        }
        EXPECT_EQ(at, k.expected);
    }
}

TEST_F(Outcome, RestartAndNextLevelWaitForAnInterstitialToEnd) {
    AdsAllowed();
    GameController& g = NewGame();
    engine.Step();
    g.RestartGame();
    EXPECT_TRUE(g.waitingForRestart);
    EXPECT_EQ(mediation->panel().placement, "restart");
    Pass(2);
    EXPECT_EQ(shell.restarts, 0);  // the ad is still on screen
    mediation->Close();
    Pass(0.1);
    EXPECT_EQ(shell.restarts, 1);
    EXPECT_FALSE(g.waitingForRestart);
    EXPECT_DOUBLE_EQ(profile().lastAdShownTimestamp, double(now));

    // Right after an ad none may show: the next level loads at once.
    g.LoadNextLevel();
    EXPECT_EQ(shell.nextLevels, 1);
    EXPECT_FALSE(g.waitingForNextLevelLoad);
    // The restart that already ran must not run again with the next action.
    EXPECT_EQ(shell.restarts, 1);
}

TEST_F(Outcome, AnInterstitialThatFailsToShowStillLetsTheActionGoOn) {
    AdsAllowed();
    GameController& g = NewGame();
    engine.Step();
    g.LoadNextLevel();
    EXPECT_TRUE(g.waitingForNextLevelLoad);
    // The second show fails only because a panel is up; without one the test would prove nothing,
    // so it stops here.
    ASSERT_TRUE(mediation->panel().showing);
    // Another show while the panel is up fails; the failure ends the wait.
    mediation->ShowInterstitial("other");
    Pass(0.1);
    EXPECT_EQ(shell.nextLevels, 1);
    EXPECT_FALSE(g.waitingForNextLevelLoad);
}

TEST_F(Outcome, WithoutAnAdRestartIsImmediate) {
    GameController& g = NewGame();  // inside the first 20 s of the run
    engine.Step();
    // No step follows before the count is read, so the restart has to happen inside the call.
    g.RestartGame();
    EXPECT_EQ(shell.restarts, 1);
    GameController& bare = NewGame(false);
    bare.RestartGame();
    bare.LoadNextLevel();
    EXPECT_EQ(shell.restarts, 2);
    EXPECT_EQ(shell.nextLevels, 1);
}

TEST_F(Outcome, InterstitialSpacingFollowsTheRunsTheClockAndRewardedVideos) {
    GameController& g = NewGame();
    engine.Step();
    mediation->LoadInterstitial();
    Pass(1.5);
    // With an interstitial known to be ready, a refusal below comes from the spacing rules and not
    // from a missing ad.
    ASSERT_TRUE(mediation->IsInterstitialReady());
    profile().numberOfCompletes = 2;
    EXPECT_FALSE(ads->CanDisplayAd());  // the first 20 s of the app
    Pass(20);
    EXPECT_TRUE(ads->CanDisplayAd());

    // The two counts are not added together: one completion and one fail are refused, while a
    // second fail is enough, as two completions were above.
    profile().numberOfCompletes = 1;
    profile().numberOfFails = 1;
    EXPECT_FALSE(ads->CanDisplayAd());
    profile().numberOfFails = 2;
    EXPECT_TRUE(ads->CanDisplayAd());

    // A rewarded video keeps interstitials away for 50 + 60 s.
    ASSERT_TRUE(mediation->IsRewardedAvailable());
    ads->ShowRewarded(AdRewardMode::Skip, "test");
    Pass(0.1);
    mediation->Close();
    Pass(0.1);
    // Counted from the show or from the close, about 109 s have passed, still inside the 110; the
    // two seconds after that go beyond it.
    Pass(109);
    EXPECT_FALSE(ads->CanDisplayAd());
    Pass(2);
    EXPECT_TRUE(ads->CanDisplayAd());
    (void)g;
}

TEST_F(Outcome, RewardedVideosSkipOrRevive) {
    MakeCatalogue(2);
    NewController(LevelFixture::Catalogue({}));
    GameController& g = NewGame();
    int revives = 0;
    g.resurrect = [&] { ++revives; };
    Pass(1.5);
    ASSERT_TRUE(mediation->IsRewardedAvailable());

    ads->ShowRewarded(AdRewardMode::Resurrect, "revive");
    Pass(5.5);  // the countdown earns the reward
    EXPECT_EQ(revives, 1);
    mediation->Close();
    Pass(1.5);

    ads->ShowRewarded(AdRewardMode::Skip, "skip");
    Pass(5.5);
    // The reward follows the mode given to ShowRewarded. The revive count stays at 1, while a skip
    // unlocks the next song, loads the next level and reports a completion.
    EXPECT_EQ(revives, 1);
    EXPECT_EQ(profile().numberOfSkips, 1);
    EXPECT_EQ(shell.properties["skip_count"], "1");
    EXPECT_EQ(profile().unlockedSongs, std::vector<std::string>{"song-1"});
    EXPECT_EQ(shell.nextLevels, 1);
    EXPECT_EQ(shell.completeReports, 1);
}

TEST_F(Outcome, TheTimeScaleEasesHalfWayEveryTwentiethOfASecond) {
    GameController& g = NewGame();
    g.SetTimeScale(0.2f);
    // The first half step is taken inside the call: (1 + 0.2) / 2 = 0.6. The next, 0.05 s later,
    // gives (0.6 + 0.2) / 2 = 0.4.
    EXPECT_FLOAT_EQ(float(engine.time().timeScale), 0.6f);
    Pass(0.05);
    EXPECT_NEAR(engine.time().timeScale, 0.4, 1e-6);
    // Twenty halvings, about one second, bring the starting gap of 0.8 under 1e-6, so three
    // seconds are ample.
    Pass(3);
    EXPECT_NEAR(engine.time().timeScale, 0.2, 1e-6);
    EXPECT_FLOAT_EQ(g.TimeScale(), 0.2f);
    // A new target replaces the running ease.
    g.SetTimeScale(1);
    Pass(3);
    EXPECT_NEAR(engine.time().timeScale, 1.0, 1e-6);
}

TEST_F(Outcome, PanelsShowAfterTheirDelay) {
    GameController& g = NewGame();
    GameObject& lose = engine.CreateObject("Lose");
    lose.SetActive(false);
    g.losePanel = &lose;
    Task<void> shown = g.ShowLoseUI(true);
    // Hidden at 0.9 s and shown at 1.1 s: this pins a delay of about one second without depending
    // on the exact frame.
    Pass(0.9);
    EXPECT_FALSE(lose.activeSelf());
    Pass(0.2);
    EXPECT_TRUE(lose.activeSelf());
    EXPECT_TRUE(shown.IsDone());

    // No panel: nothing to show, the task still ends.
    Task<void> none = g.ShowWinUI(1000);
    Pass(1.1);
    EXPECT_TRUE(none.IsDone());
}

}  // namespace
}  // namespace zv
