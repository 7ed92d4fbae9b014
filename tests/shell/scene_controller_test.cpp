// Scene navigation: levels started from the catalogue or from outside it, the next song,
// the connection check before a level, the fade, the banner rule and the ad start-up.
#include "shell/scene_controller.h"

#include <gtest/gtest.h>

#include "loopback_answers.h"
#include "platform/net/http.h"
#include "platform/os/settings.h"
#include "platform/ui/graphic.h"
#include "shell/dialogs.h"
#include "shell_fixture.h"
#include "tests/support/real_time.h"

namespace zv {
namespace {

using SceneNavigation = Shell;

// Start builds the shell with a "Home" that only counts its builds in homeBuilds, so no level
// really plays here. What the level would have received is read from playRequest() instead.
TEST_F(SceneNavigation, ACatalogueSongIsPlayedBehindTheFadeAndRemembered) {
    Start();
    scenes->LoadLevel(catalogue[1]);
    // One frame is enough to raise the fade but not to swap scenes. Settle then runs frames until
    // loading() turns false, so the checks before and after it see the two sides of the change.
    engine->Step();
    ASSERT_NE(scenes->fadeInOutController, nullptr);
    EXPECT_TRUE(scenes->fadeInOutController->blocking());
    EXPECT_EQ(engine->activeScene(), scenes::kDashboard);
    ASSERT_TRUE(Settle());

    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    EXPECT_EQ(scenes->levelIndex(), 1);
    EXPECT_EQ(scenes->playRequest().mode, LevelControllerMode::Default);
    EXPECT_EQ(scenes->playRequest().levelIndex, 1);
    ASSERT_TRUE(scenes->playRequest().level);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-1");
    ASSERT_TRUE(SceneController::lastPlayedSong);
    EXPECT_EQ(SceneController::lastPlayedSong->localId, "song-1");
    EXPECT_FALSE(scenes->fadeInOutController->blocking());
    // blocking() ends as soon as loading does, while the canvas stays up to finish fading. It is
    // inactive only some frames later, hence the extra 30.
    engine->RunFrames(30);
    EXPECT_FALSE(scenes->fadeInOutController->canvas->gameObject().activeSelf());

    // A restart rebuilds the play scene before the overlay lifts.
    std::vector<int> buildsWhenOpened;
    // The callback stores homeBuilds as it stands when sceneOpened fires. One entry equal to
    // builds + 1 shows both that the scene was built before the event and that the event fired
    // once. The Subscription is kept in a variable so that it lasts through the restart.
    Subscription watch = scenes->sceneOpened.Subscribe(
        [&](const std::string&) { buildsWhenOpened.push_back(homeBuilds); });
    const int builds = homeBuilds;
    scenes->Restart();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(buildsWhenOpened, std::vector<int>{builds + 1});

    // Saved at once: the next start of the game knows it.
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().lastPlayedSongId, "song-1");
}

TEST_F(SceneNavigation, LoadNextPlaysTheFollowingSongExceptAfterTheLast) {
    Start();
    scenes->LoadLevel(catalogue[0]);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(scenes->HasNextLevel());
    scenes->LoadNext();
    // loading() is already true before any frame runs. Settle depends on that: otherwise it would
    // return at once and the checks below would read the old level.
    EXPECT_TRUE(scenes->loading());
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scenes->levelIndex(), 1);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-1");
    EXPECT_EQ(SceneController::lastPlayedSong->localId, "song-1");
    EXPECT_EQ(UserSettings::Instance().lastPlayedSongId, "song-1");

    scenes->LoadNext();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scenes->levelIndex(), 2);
    EXPECT_FALSE(scenes->HasNextLevel());

    // On the last song nothing happens at all.
    scenes->LoadNext();
    // Checked without running a frame, so the call itself must have declined. From index 2 of
    // three songs there is no index 3, and neither the request nor the saved id moves.
    EXPECT_FALSE(scenes->loading());
    EXPECT_EQ(scenes->levelIndex(), 2);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-2");
    EXPECT_EQ(UserSettings::Instance().lastPlayedSongId, "song-2");
}

// Three memories are told apart here: levelIndex() for the place in the catalogue, the saved
// lastPlayedSongId, and the static lastPlayedSong record. A user-defined level changes only the
// last of them.
TEST_F(SceneNavigation, LevelsFromOutsideTheCatalogueLeaveItsPlaceAlone) {
    Start();
    scenes->LoadLevel(catalogue[2]);
    ASSERT_TRUE(Settle());

    LevelInfo online;
    online.name = "Someone's song";
    online.levelInfoType = LevelInfoType::UserDefined;
    online.id = "Z";
    scenes->LoadLevel(online, LevelControllerMode::Search);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    // The place stays at 2 although another level is playing, so NEXT can still continue from
    // where the catalogue was left. The request carries -1 instead, which keeps the play scene
    // from taking the level for song 2.
    EXPECT_EQ(scenes->levelIndex(), 2);
    EXPECT_EQ(UserSettings::Instance().lastPlayedSongId, "song-2");
    EXPECT_EQ(SceneController::lastPlayedSong->name, "Someone's song");
    // The play scene gets the record to play, outside the catalogue.
    EXPECT_EQ(scenes->playRequest().level->id, "Z");
    EXPECT_EQ(scenes->playRequest().levelIndex, -1);
    EXPECT_EQ(scenes->playRequest().mode, LevelControllerMode::Search);

    // A built-in record that is not in this catalogue.
    LevelInfo stray;
    stray.localId = "not-listed";
    scenes->LoadLevel(stray);
    ASSERT_TRUE(Settle());
    // Unlike the user-defined level, a record that is looked up and not found does move the place,
    // to -1. That lies before the first song, so a next level still exists.
    EXPECT_EQ(scenes->levelIndex(), -1);
    EXPECT_TRUE(scenes->HasNextLevel());
}

// The limit is inclusive: 101 is refused before loading begins, while 100 is accepted even though
// the catalogue holds three songs.
TEST_F(SceneNavigation, NumberedLevelsAboveTheMaximumAreRefused) {
    Start();
    scenes->LoadLevel(101);
    EXPECT_FALSE(scenes->loading());
    EXPECT_TRUE(logged.Contains("Level is greater than max"));
    scenes->LoadLevel(100);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    EXPECT_EQ(scenes->playRequest().levelIndex, 0);  // beyond the catalogue: its first song

    // A numbered level plays the song it names.
    scenes->LoadLevel(2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(scenes->levelIndex(), 2);
    EXPECT_EQ(scenes->playRequest().level->localId, "song-2");
}

TEST_F(SceneNavigation, WithoutAConnectionTheLevelIsNotOpened) {
    // RemoteSettings destroys the engine, so it has to come before Start. The HttpClient is bound
    // to the new engine and therefore comes after it.
    RemoteSettings(R"({"CHECK_NETWORK": true})");
    Start();
    net::HttpClient http(*engine);
    scenes->probeUrl = "http://127.0.0.1:1/";  // nothing listens there

    scenes->LoadLevel(catalogue[0]);
    engine->Step();
    LoadingController* loading = Find<LoadingController>();
    ASSERT_NE(loading, nullptr);
    // The dialog destroys itself later, which leaves the raw pointer dangling. This weak token can
    // still be asked afterwards whether the object exists.
    std::weak_ptr<int> loadingAlive = loading->lifetime();
    ASSERT_TRUE(engine->RunUntil([&] { return Find<MessageController>() != nullptr; }, 600));

    MessageController* message = Find<MessageController>();
    EXPECT_EQ(message->infoText->text, SceneController::kNoConnectionMessage);
    // The loading dialog is on its way out but still exists when the message appears, so the
    // pointer may be used here. After the next 60 frames only loadingAlive may be asked.
    EXPECT_TRUE(loading->hiding());
    engine->RunFrames(60);
    EXPECT_TRUE(loadingAlive.expired());
    EXPECT_EQ(engine->activeScene(), scenes::kDashboard);
    EXPECT_FALSE(scenes->loading());
    // The timing line belongs to a probe that was answered, as the next test shows. A refused
    // connection must not log one.
    EXPECT_FALSE(logged.Contains("REQUEST TOOK"));
}

TEST_F(SceneNavigation, WithAConnectionTheLevelOpensAfterTheCheck) {
    RemoteSettings(R"({"CHECK_NETWORK": true})");
    Start(std::make_unique<WallClock>());  // the probe's time-out is real time
    net::HttpClient http(*engine);
    testing::LoopbackAnswers server({""});
    scenes->probeUrl = server.url();

    scenes->LoadLevel(catalogue[0]);
    engine->Step();
    EXPECT_NE(Find<LoadingController>(), nullptr);
    // The reply arrives in real time over a socket, so the wait is not counted in frames as Settle
    // does.
    ASSERT_TRUE(
        testing::RunUntilWithin(*engine, [&] { return engine->activeScene() == scenes::kHome; }));
    EXPECT_TRUE(logged.Contains("REQUEST TOOK "));
    EXPECT_EQ(Find<MessageController>(), nullptr);
}

// No HttpClient is created here, so the level has to open without one. The missing loading dialog
// after the first frame shows that the check was never begun.
TEST_F(SceneNavigation, WithTheCheckOffTheLevelOpensWithoutAsking) {
    RemoteSettings(R"({"CHECK_NETWORK": false})");
    Start();
    scenes->LoadLevel(catalogue[0]);
    engine->Step();
    EXPECT_EQ(Find<LoadingController>(), nullptr);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
}

TEST_F(SceneNavigation, TheBannerShowsOnlyInThePlaySceneAndOnlyWhenSwitchedOn) {
    struct Case {
        const char* settings;
        bool visible;
    } cases[] = {{R"({"BANNER_SHOWN": "DEFAULT"})", false},
                 {R"({"BANNER_SHOWN": "VISIBLE"})", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Each case needs its own mediation object, or a banner loaded in one pass would still be
        // there in the next. The settings follow before Start, because the shell acts on them as
        // it starts.
        services::AdMediation::SetInstance(nullptr);
        RemoteSettings(c.settings);
        Start();
        engine->RunFrames(90);  // the banner loads
        auto& ads = services::AdMediation::Instance();
        // When switched off, the banner is not merely hidden: it is not loaded at all.
        EXPECT_EQ(ads.bannerLoaded(), c.visible);

        // Start-up has its own banner messages. Clearing them makes sure the line found below
        // comes from opening "Home".
        logged.Clear();
        scenes->LoadHome();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ads.bannerVisible(), c.visible);
        EXPECT_TRUE(logged.Contains(c.visible ? "BANNER VISIBLE" : "BANNER HIDDEN"));

        for (const char* other : {scenes::kDashboard, scenes::kLevelEditor}) {
            // The scene name passed in decides, not the active scene, which remains "Home"
            // throughout this loop.
            scenes->UpdateBannerVisibility(other);
            EXPECT_FALSE(ads.bannerVisible()) << other;
        }
        scenes->UpdateBannerVisibility();  // the active scene, "Home"
        EXPECT_EQ(ads.bannerVisible(), c.visible);
        scenes->HideBanner();
        EXPECT_FALSE(ads.bannerVisible());
    }
    EXPECT_TRUE(SceneController::ShouldShowBanner("Home"));
    EXPECT_FALSE(SceneController::ShouldShowBanner("Bootstrap"));
}

TEST_F(SceneNavigation, PanelsWithABannerHiderKeepTheBannerAwayUntilTheLastCloses) {
    Start();
    scenes->LoadHome();
    ASSERT_TRUE(Settle());
    engine->RunFrames(90);  // the banner loads
    auto& ads = services::AdMediation::Instance();
    ASSERT_TRUE(ads.bannerVisible());

    GameObject& one = engine->CreateObject("Settings");
    GameObject& two = engine->CreateObject("Characters");
    one.AddComponent<BannerHider>();
    two.AddComponent<BannerHider>();
    // Adding the component to an active object hides the banner at once, without a frame. Two
    // hiders now count, and the banner returns only when the count is back to zero.
    EXPECT_FALSE(ads.bannerVisible());
    one.SetActive(false);
    EXPECT_FALSE(ads.bannerVisible()) << "the other panel is still up";
    scenes->UpdateBannerVisibility();  // a scene's rule applied meanwhile keeps it away too
    EXPECT_FALSE(ads.bannerVisible());
    two.SetActive(false);
    EXPECT_TRUE(ads.bannerVisible());
    // Showing the first panel again raises the count from 0 to 1. Destroying it while active must
    // take that one off again, and the frame that follows lets the destruction take effect.
    one.SetActive(true);
    engine->Destroy(one);
    engine->Step();
    EXPECT_TRUE(ads.bannerVisible()) << "a hider that goes with its panel gives the banner back";
    // The count is shared by all hiders, so one left over would keep the banner away from scenes
    // that have no such panel.
    EXPECT_EQ(BannerHider::shown(), 0);
}

TEST_F(SceneNavigation, AdServicesStartOnceAndNeedAnAppKey) {
    Settings::Instance().Set("ads.appKey", std::string());
    Start();
    engine->RunFrames(2);
    EXPECT_FALSE(services::AdMediation::Instance().initialized());
    EXPECT_TRUE(logged.Contains("cannot start without an app key"));
    // The engine goes first, so no component of the first run is left holding the mediation object
    // that is replaced next.
    engine.reset();

    services::AdMediation::SetInstance(nullptr);
    Settings::Instance().Set("ads.appKey", std::string("house"));
    int created = 0;
    Start();
    engine->RunFrames(90);
    auto& ads = services::AdMediation::Instance();
    EXPECT_TRUE(ads.initialized());
    EXPECT_TRUE(ads.IsInterstitialReady());  // requested at start, loaded since

    // A copy in a later scene goes away and leaves the first in charge.
    SceneController* first = scenes;
    GameObject& copy = engine->CreateObject("SceneController");
    auto& second = copy.AddComponent<SceneController>();
    // The copy's factory only counts its calls. If the duplicate started the ad services itself,
    // created would no longer be 0 after the two frames below.
    second.rewardedAdController = [&](Engine& e, Transform*) -> GameObject& {
        ++created;
        return e.CreateObject("RewardedAds");
    };
    EXPECT_TRUE(second.duplicate());
    engine->RunFrames(2);
    EXPECT_EQ(SceneController::instance(), first);
    EXPECT_EQ(created, 0);
}

}  // namespace
}  // namespace zv
