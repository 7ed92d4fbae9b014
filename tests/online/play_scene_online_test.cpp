// The play scene and the level service: only a level opened by code reports its plays, and
// an editor preview publishes from its intro and shows the code it got.
#include <gtest/gtest.h>

#include "online_fixture.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/music_loop.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "track/note_plane.h"

namespace zv {
namespace {

using testing::OnlineFixture;

struct PlaySceneOnline : OnlineFixture {
    void SetUp() override {
        OnlineFixture::SetUp();
        ResetPlay();
        InstallPlaySceneHooks();
        UserSettings& p = UserSettings::Instance();
        p.autopilot = true;
        for (int t = int(TutorialType::FirstPlay); t <= int(TutorialType::ZigZagMode); ++t)
            p.completedTutorials[TutorialType(t)] = true;
    }
    void TearDown() override {
        RemovePlaySceneHooks();
        ResetPlay();
        OnlineFixture::TearDown();
    }
    // The play scene loaded afresh on `level` in `mode`, its song loaded.
    PlayScene& Open(const LevelInfo& level, LevelControllerMode mode) {
        ResetPlay();
        engine.RegisterScene("Home", [request = PlayRequest{level, -1, mode}](Engine& e) {
            EnsureEventSystem();
            BuildPlayScene(e, request);
        });
        engine.LoadScene("Home");
        engine.Step();
        PlayScene* s = engine.FindComponent<PlayScene>();
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(engine.RunUntil([&] { return s->level->song.loaded(); }, 600));
        return *s;
    }
    // Plays the opened level until its song has started and a second has passed.
    void Run(PlayScene& s) {
        s.level->Play();
        ASSERT_TRUE(engine.RunUntil([&] { return s.songPlayer.IsPlaying(); }, 600));
        engine.RunFrames(60);
    }
};

TEST_F(PlaySceneOnline, OnlyALevelOpenedByCodeReportsItsPlays) {
    AddLocalLevel("REP001", "Reported");
    ASSERT_TRUE(Await(service().Publish(*Local("REP001"))).ok);
    std::vector<std::string> reports;
    PlayScene::sendPlayReport = [&](const LevelInfo& l) { reports.push_back(l.id); };

    PlayScene& preview = Open(*Local("REP001"), LevelControllerMode::Preview);
    Run(preview);
    EXPECT_TRUE(reports.empty());

    // From a list the level is read again; that copy is the one played and reported.
    std::optional<LevelInfo> read = Await(service().Read("rep001"));
    ASSERT_TRUE(read);
    PlayScene& found = Open(*read, LevelControllerMode::Search);
    Run(found);
    EXPECT_EQ(reports, std::vector<std::string>{"REP001"});

    // Through the client the report reaches the service, which counts the play.
    InstallPlaySceneHooks();
    found.SendPlayRequest();
    ASSERT_TRUE(engine.RunUntil([&] { return http.activeTransfers() == 0; }, 50'000'000));
    AwaitLogged("POST /play?file=REP001 ", 1);
    EXPECT_EQ(Await(service().Read("REP001"))->playCount, 1);
}

TEST_F(PlaySceneOnline, APreviewPublishesFromItsIntroAndShowsTheCode) {
    AddLocalLevel("PREV01", "Previewed");
    PlayScene& s = Open(*Local("PREV01"), LevelControllerMode::Preview);
    PlayHud* hud = engine.FindComponent<PlayHud>();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(hud->publish->gameObject().activeInHierarchy());
    EXPECT_FALSE(s.publishSuccess->activeSelf());
    hud->publish->Press();
    ASSERT_TRUE(engine.RunUntil([&] { return s.publishSuccess->activeSelf(); }, 50'000'000));
    EXPECT_EQ(s.publishedLevelIdText->text, "PREV01");
    EXPECT_TRUE(Local("PREV01")->published);
    EXPECT_TRUE(s.level->levelInfo.published);
    EXPECT_EQ(s.level->levelInfo.verificationId, Local("PREV01")->verificationId);
    ASSERT_TRUE(s.level->request.level);
    EXPECT_EQ(s.level->request.level->verificationId, Local("PREV01")->verificationId);
    // Its code is shared from the panel.
    struct Sharing : LevelNavigation {
        std::string text;
        void ShareText(const std::string&, const std::string& t) override { text = t; }
    } sharing;
    s.level->navigation = &sharing;
    hud->publishShare->Press();
    EXPECT_NE(sharing.text.find("use the code PREV01"), std::string::npos) << sharing.text;
    s.level->navigation = nullptr;
    hud->publishClose->Press();
    EXPECT_FALSE(s.publishSuccess->activeSelf());

    // A level opened by code has no publish button.
    Open(*Local("PREV01"), LevelControllerMode::Search);
    EXPECT_FALSE(engine.FindComponent<PlayHud>()->publish->gameObject().activeInHierarchy());
}

}  // namespace
}  // namespace zv
