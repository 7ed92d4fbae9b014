// The dashboard's online tab in a window, against the real level service: a level published
// by a first player is listed in the second player's New tab, its code typed into the search
// field opens it, and clicking its row plays it by code until it is won, which the service
// counts and the board beside the result shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/local_level_group.h"
#include "online/leaderboard.h"
#include "online/level_service.h"
#include "online/user_levels.h"
#include "platform/engine/time.h"
#include "platform/net/http.h"
#include "platform/services/ads.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/in_level_screens.h"
#include "play/play_hud.h"
#include "shell/dialogs.h"
#include "tests/support/levels_server.h"
#include "tests/track/song_fixture.h"
#include "window_fixture.h"

namespace zv {
namespace {

constexpr int kFps = 60;

class OnlineWindow : public testing::GameWindow {
  protected:
    void SetUp() override {
        GameWindow::SetUp();
        OpenWindow(960, 720);
        if (IsSkipped() || HasFatalFailure())
            return;
        server = std::make_unique<testing::LevelsServer>(ZV_LEVELS_PROGRAM);
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / kFps), 5);
        http = std::make_unique<net::HttpClient>(*engine);
        PointAtServer();
    }
    void TearDown() override {
        draw.Reset();
        http.reset();
        engine.reset();
        server.reset();
        services::AdMediation::SetInstance(nullptr);
        LevelService::Instance().UseOwnCaches();
        LevelService::Instance().ClearUserLevels(UserListType::New);
        LocalLevelGroup::Reset();
        GameWindow::TearDown();
    }
    void PointAtServer() {
        Settings::Instance().Set("levels.baseUrl", server->url());
        Settings::Instance().Set("storage.objectUrl", server->url("/o/"));
    }
    // The network answers in wall time, not in frames.
    bool UntilAnswered(const std::function<bool()>& done) { return Until(done, 50'000'000); }
    static bool Shown(const GameObject* o) { return o && o->activeInHierarchy(); }

    // A first player publishes a four-second level.
    void PublishLevel() {
        LevelInfo level;
        level.id = "WIN001";
        level.name = "Window Song";
        level.artist = "Tester";
        level.creator = "Ann";
        level.levelInfoType = LevelInfoType::UserDefined;
        level.dataString =
            EncodeBase64(testing::SongBytes({testing::NoteRun(8, 480, 480, {60, 64, 67, 64})}));
        LocalLevelGroup::Instance().levelInfos = {level};
        Task<PublishResult> publish = LevelService::Instance().Publish(level);
        ASSERT_TRUE(UntilAnswered([&] { return publish.IsDone(); }));
        ASSERT_TRUE(publish.Result().ok) << publish.Result().reason;
    }
    // A second player, onboarded, on the dashboard's online tab.
    void OpenOnlineTab() {
        Install(std::make_unique<testing::TempDir>());
        LocalLevelGroup::Reset();
        PointAtServer();
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.autopilot = true;
        for (int t = int(TutorialType::FirstPlay); t <= int(TutorialType::ZigZagMode); ++t)
            p.completedTutorials[TutorialType(t)] = true;
        ASSERT_TRUE(p.Save());
        UserSettings::Reset();
        ShellScenes builders;
        builders.bootstrap = [](Engine&) {};
        builders.dashboard = [this](Engine& e) { ui = BuildDashboardScene(e); };
        RegisterGameScenes(*engine, std::move(builders));
        DrawEveryFourthFrame();
        engine->LoadScene(scenes::kDashboard);
        Frames(30);
        ASSERT_NE(ui.userLevelsTab, nullptr);
        Click(*ui.userLevelsTab);
        tabs = UserSongListController::Instance;
        ASSERT_NE(tabs, nullptr);
        ASSERT_TRUE(Shown(&tabs->gameObject()));
        EXPECT_TRUE(ui.userLevelsPanel->gameObject().activeInHierarchy());
    }
    // The level opened by code in Search mode.
    void ExpectOpened() {
        ASSERT_TRUE(UntilAnswered([&] {
            return engine->activeScene() == scenes::kHome && LevelController::instance &&
                   LevelController::instance->song.loaded();
        }));
        EXPECT_EQ(LevelController::instance->mode(), LevelControllerMode::Search);
        EXPECT_EQ(LevelController::instance->levelInfo.id, "WIN001");
        EXPECT_EQ(UserSettings::Instance().lastPlayedUserSongIds.count("WIN001"), 1u);
    }

    std::unique_ptr<testing::LevelsServer> server;
    std::unique_ptr<net::HttpClient> http;
    DashboardScene ui;
    UserSongListController* tabs = nullptr;
};

TEST_F(OnlineWindow, ACodeTypedIntoTheSearchFieldOpensItsLevel) {
    PublishLevel();
    OpenOnlineTab();
    auto* field = tabs->gameObject().GetComponent<LevelSearchController>()->levelSearchTextField;
    ASSERT_NE(field, nullptr);
    Click(*field);
    ASSERT_TRUE(field->isFocused());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", " win001 ");
    SDL_PushEvent(&text);
    Frames(3);
    Shot("online_search.png");
    Button* search = nullptr;
    for (Button* b : tabs->gameObject().GetComponentsInChildren<Button>())
        if (b->gameObject().name == "Search Button")
            search = b;
    ASSERT_NE(search, nullptr);
    Click(*search);
    ExpectOpened();
}

TEST_F(OnlineWindow, ThePublishedLevelsRowIsListedAndPlayedToItsEnd) {
    PublishLevel();
    OpenOnlineTab();
    Click(*tabs->tabButtons[size_t(UserListType::New)]);
    EXPECT_EQ(tabs->Type(), UserListType::New);
    UserLevelsListAdapter* list = tabs->lists[size_t(UserListType::New)];
    ASSERT_TRUE(UntilAnswered([&] { return list->loaded(); }));
    Frames(2);
    UserLevelButtonController* row = list->RowAt(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->idText->text, "WIN001");
    EXPECT_EQ(row->songName->text, "Window Song");
    EXPECT_EQ(row->creatorName->text, "Ann");
    Shot("online_new_tab.png");
    // The row is drawn: most of its box is its light face, not the dark backdrop.
    std::vector<uint8_t> pixels;
    int pw = 0, ph = 0;
    ASSERT_TRUE(window->ReadPixels(pixels, pw, ph));
    const Rect r = RectTransform::Of(row->gameObject()).screenRect();
    int light = 0, all = 0;
    for (int y = std::max(0, int(r.y)); y < std::min(ph, int(r.yMax())); ++y)
        for (int x = std::max(0, int(r.x)); x < std::min(pw, int(r.xMax())); ++x, ++all) {
            const size_t i = (size_t(ph - 1 - y) * size_t(pw) + size_t(x)) * 4;
            light += pixels[i] > 200 && pixels[i + 1] > 200 && pixels[i + 2] > 200;
        }
    ASSERT_GT(all, 0);
    EXPECT_GT(light, all / 2) << light << " of " << all;

    // Its play reads the level by code and opens it in Search mode.
    Click(*row->playButton);
    ExpectOpened();
    Frames(30);
    PlayHud* hud = engine->FindComponent<PlayHud>();
    ASSERT_NE(hud, nullptr);
    Click(*hud->start);
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 4 * kFps));
    ASSERT_TRUE(
        Until([&] { return Shown(hud->winResult ? &hud->winResult->gameObject() : nullptr); },
              20 * kFps));
    EXPECT_FALSE(GameController::failed);
    // The first completed level asks for a review in front of the result; not now.
    Frames(kFps / 2);
    if (auto* review = engine->FindComponent<ConfirmController>())
        Click(*review->cancelBtn);
    Frames(kFps);

    // Beside the result, the board asks a player without a name for one; the suggestion
    // taken, the score goes to the board.
    auto* board = hud->winResult->gameObject().GetComponentInChildren<LeaderboardController>();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(Shown(board->namePanel));
    auto* entry = board->namePanel->GetComponent<UsernameController>();
    const std::string name = entry->usernameField->text();
    Button* ok = nullptr;
    for (Button* b : board->namePanel->GetComponentsInChildren<Button>())
        if (b->gameObject().name == "Set Name")
            ok = b;
    ASSERT_NE(ok, nullptr);
    Click(*ok);
    ASSERT_TRUE(UntilAnswered([&] { return !board->rowControllers.empty(); }));
    EXPECT_EQ(board->submittingScore, LeaderboardController::Status::Success);
    Frames(2);
    EXPECT_EQ(board->rowControllers[0]->username->text, name);
    EXPECT_EQ(UserSettings::Instance().creator, name);
    Shot("online_won.png");

    // The service counted the play.
    Task<std::optional<LevelInfo>> read = LevelService::Instance().Read("WIN001");
    ASSERT_TRUE(UntilAnswered([&] { return read.IsDone(); }));
    ASSERT_TRUE(read.Result());
    EXPECT_EQ(read.Result()->playCount, 1);
}

}  // namespace
}  // namespace zv
