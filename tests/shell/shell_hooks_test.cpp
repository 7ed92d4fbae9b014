// The shell's answers to the play scene and the catalogue: restart and next level through
// the navigator, questions on the confirmation dialog, the push prompt, the store page, and
// the interim song list launching through the unlock rules.
#include "shell/shell_hooks.h"

#include <gtest/gtest.h>

#include "catalogue/level_button.h"
#include "catalogue/song_loader.h"
#include "loopback_answers.h"
#include "platform/net/http.h"
#include "platform/os/browser.h"
#include "platform/os/settings.h"
#include "platform/services/push.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/ad_gate.h"
#include "play/game_controller.h"
#include "shell/dialogs.h"
#include "shell_fixture.h"
#include "tests/support/real_time.h"

namespace zv {
namespace {

// Adds the statics that the shell hooks reach into: the game controller, the song loader, the push
// service and the program launcher.
class ShellHooksTest : public Shell {
  protected:
    void TearDown() override {
        // Components go before the statics they may still use while being destroyed. The base
        // class resets the engine again, which does nothing on an empty pointer.
        engine.reset();
        GameController::ResetStatics();
        SongLoader::Reset();
        services::PushService::Reset();
        // A launcher set by a test may capture that test's local variables, so it must not outlive
        // the test.
        os::SetLauncher({});
        Shell::TearDown();
    }

    // Started as the fixture does, with a play scene that holds a game controller.
    void StartWithPlayScene() {
        // This builder runs at every opening of "Home", so each level load or restart yields a new
        // GameController. Pointers taken from GameController::instance are stale after the next
        // Settle.
        StartWithHome([this](Engine& e) {
            ++homeBuilds;
            e.CreateObject("Game Controller").AddComponent<GameController>();
        });
        ASSERT_NE(ShellHooks::instance(), nullptr);
    }

    ConfirmController* OpenConfirm() const { return Find<ConfirmController>(); }
};

TEST_F(ShellHooksTest, ThePlaySceneGetsTheShellAndARestartReloadsHome) {
    StartWithPlayScene();
    scenes->LoadLevel(catalogue[1]);
    ASSERT_TRUE(Settle());
    GameController* game = GameController::instance;
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->shell, &ShellHooks::instance()->outcome);
    EXPECT_EQ(game->ads, ShellHooks::instance()->adGate);
    EXPECT_EQ(game->Shell().LevelIndex(), 1);

    // Taken before the restart, because the old controller cannot be touched afterwards to see
    // whether it is gone.
    const std::weak_ptr<int> gameAlive = game->gameObject().lifetime();
    const int builds = homeBuilds;
    game->RestartGame();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    EXPECT_EQ(homeBuilds, builds + 1);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-1");
    // The new controller (which may sit where the old one was) is joined as well.
    EXPECT_TRUE(gameAlive.expired());
    ASSERT_NE(GameController::instance, nullptr);
    EXPECT_EQ(GameController::instance->shell, &ShellHooks::instance()->outcome);
}

TEST_F(ShellHooksTest, NextLevelAndSkipGoToTheFollowingCatalogueSong) {
    StartWithPlayScene();
    scenes->LoadLevel(catalogue[0]);
    ASSERT_TRUE(Settle());
    // The controller knows no catalogue itself; the call goes through its shell to the navigator,
    // from index 0 to 1.
    GameController::instance->LoadNextLevel();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scenes->levelIndex(), 1);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-1");

    // A skip also unlocks the song it goes to.
    GameController::instance->SkipLevel();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scenes->levelIndex(), 2);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-2");
    // Only "song-2" is listed and one skip is counted, so the plain move to "song-1" before it
    // neither unlocked a song nor counted as a skip.
    EXPECT_EQ(UserSettings::Instance().unlockedSongs, std::vector<std::string>{"song-2"});
    EXPECT_EQ(UserSettings::Instance().numberOfSkips, 1);
}

TEST_F(ShellHooksTest, ARecordedTrackDownloadsFromTheBucketOnceAndAFailureGivesNothing) {
    Start(std::make_unique<WallClock>());  // the transfer runs on its own thread
    net::HttpClient http(*engine);
    testing::LoopbackAnswers bucket({"OggS-bytes"});
    Settings::Instance().Set("storage.objectUrl", bucket.url("/o"));
    ShellRecordedMusic& music = ShellHooks::instance()->recordedMusic;
    EXPECT_EQ(&RecordedMusicShell::Current(), &music);

    std::vector<std::string> got;
    // Records each callback in order, writing "none" for a null clip, so that a failed download is
    // seen as an answer and not as silence.
    auto keep = [&](RecordedMusicShell::Clip clip) {
        got.push_back(clip ? std::string(clip->begin(), clip->end()) : "none");
    };
    music.GetAudioClip("canon in d.ogg", keep);
    ASSERT_TRUE(testing::RunUntilWithin(*engine, [&] { return got.size() == 1; }));
    music.GetAudioClip("canon in d.ogg", keep);  // from memory: no second request
    music.GetAudioClip("missing.ogg", keep);
    ASSERT_TRUE(testing::RunUntilWithin(*engine, [&] { return got.size() == 3; }));
    EXPECT_EQ(got, (std::vector<std::string>{"OggS-bytes", "OggS-bytes", "none"}));
    // Three clips were asked for but only two requests reached the server: the first download and
    // the missing file. The repeated name was served from memory.
    ASSERT_EQ(bucket.lines.size(), 2u);
    // The object name is "audio/canon in d.ogg" escaped as a single path segment: the slash
    // becomes %2F and each space %20. An unescaped slash would split the name into two segments.
    EXPECT_EQ(bucket.lines[0], "GET /o/audio%2Fcanon%20in%20d.ogg?alt=media HTTP/1.1");
    // The stored address points to a server that ends with this test, so it must not stay in the
    // settings.
    Settings::Reset();
}

TEST_F(ShellHooksTest, QuestionsGoToTheConfirmationDialogAndNoDialogMeansNo) {
    Start();
    ShellOutcome& outcome = ShellHooks::instance()->outcome;
    for (bool yes : {true, false}) {
        std::vector<bool> answers;
        outcome.Confirm(GameController::kReviewQuestion, [&](bool a) { answers.push_back(a); });
        ConfirmController* dialog = OpenConfirm();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->infoText->text, GameController::kReviewQuestion);
        // The dialog gets 31 frames to open before the press and 40 to go away after it. Otherwise
        // OpenConfirm could find the old dialog when the next question is asked.
        engine->RunFrames(31);
        (yes ? dialog->yesBtn : dialog->cancelBtn)->Press();
        EXPECT_EQ(answers, std::vector<bool>{yes});
        engine->RunFrames(40);
    }

    // The catalogue asks the same way.
    std::vector<bool> answers;
    SongLoader::services.confirm("Sure?", [&](bool a) { answers.push_back(a); });
    ASSERT_NE(OpenConfirm(), nullptr);
    EXPECT_EQ(OpenConfirm()->infoText->text, "Sure?");
    engine->RunFrames(31);
    OpenConfirm()->yesBtn->Press();
    EXPECT_EQ(answers, std::vector<bool>{true});
    engine->RunFrames(40);

    // With no dialog to build, the callback still has to come, and at once, since no frame is run.
    // A caller waiting for an answer would otherwise hang.
    refs->confirmBox = {};
    answers.clear();
    outcome.Confirm("Anyone?", [&](bool a) { answers.push_back(a); });
    EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST_F(ShellHooksTest, ThePushPromptIsAnsweredOnTheDialog) {
    Start();
    ShellOutcome& outcome = ShellHooks::instance()->outcome;
    EXPECT_FALSE(outcome.HasPrompted());
    // The question opens during the call itself, so the dialog can be found without running a
    // frame.
    Task<bool> asked = outcome.AskNotification();
    Task<bool> again = outcome.AskNotification();  // shares the open question
    ConfirmController* dialog = OpenConfirm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->infoText->text, ShellOutcome::kNotificationQuestion);
    engine->RunFrames(31);
    dialog->yesBtn->Press();
    engine->RunFrames(40);
    // The 40 frames would have brought up a second dialog had the second call queued its own. One
    // press finishes both tasks.
    EXPECT_EQ(OpenConfirm(), nullptr);  // one dialog only
    ASSERT_TRUE(asked.IsDone());
    ASSERT_TRUE(again.IsDone());
    EXPECT_TRUE(asked.Result());
    EXPECT_TRUE(outcome.HasPrompted());
}

TEST_F(ShellHooksTest, TheStorePageOpensOnlyAsAWebAddress) {
    Start();
    std::vector<std::vector<std::string>> launched;
    // Stands in for the system's launcher, so nothing is really opened and the arguments can be
    // examined.
    os::SetLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    ShellOutcome& outcome = ShellHooks::instance()->outcome;
    const std::string storeLink = "market://details?id=org.zorvane";
    outcome.OpenStorePage(storeLink);
    EXPECT_TRUE(launched.empty());
    // Once a web address is set, it is opened in place of the link passed in. The same market link
    // launched nothing before.
    outcome.storePageUrl = "https://zorvane.org/download";
    outcome.OpenStorePage(storeLink);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "https://zorvane.org/download");
}

}  // namespace
}  // namespace zv
