// The theme list in a window: from the play scene's intro, clicks pushed through the window's
// queue open the list and use an unlocked theme, and the level comes back in that world.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/level_group.h"
#include "dashboard/dashboard.h"
#include "dashboard/themes.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/level_world.h"
#include "play/music_loop.h"
#include "play/play_hud.h"
#include "shell/scene_controller.h"
#include "tests/core/profile_fixture.h"
#include "tests/shell/window/test_window.h"
#include "tests/track/song_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

constexpr int kW = 1280, kH = 720;

class ThemesWindow : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        Reset();
        std::string why;
        display = XvfbDisplay::Start(&why, kW, kH);
        if (!display)
            GTEST_SKIP() << "Xvfb cannot start (" << why << "); the window tests need xvfb";
        window = testing::OpenTestWindow(kW, kH, &why);
        ASSERT_TRUE(window) << why;
    }
    void TearDown() override {
        draw.Reset();
        engine.reset();
        window.reset();
        display.reset();
        SceneController::lastPlayedSong.reset();
        Reset();
        FreshInstall::TearDown();
    }
    static void Reset() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
        DashboardController::ResetStatics();
        LevelGroupController::Reset();
    }
    void Frame() {
        window->PumpEvents(engine->input());
        engine->Step();
        window->Present();
    }
    bool Until(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    void Click(const Component& c) {
        testing::PushClick(RectTransform::Of(c.gameObject()).screenRect().center(), kH,
                           [this] { Frame(); });
    }
    const WorldAttribute* LevelWorld() const {
        LevelController* l = LevelController::instance;
        return l && l->worldHost && l->worldHost->world ? l->worldHost->world->attribute.get()
                                                        : nullptr;
    }

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
    Subscription draw;
};

TEST_F(ThemesWindow, AnUnlockedThemeIsUsedAndTheLevelComesBackInItsWorld) {
    LevelInfo song;
    song.name = "Short Song";
    song.localId = "short";
    song.levelInfoType = LevelInfoType::Remote;
    song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(8, 480, 480, {60, 64, 67, 64})}));
    song.activeTracks = {0};
    LevelGroupController::levelGroup.levelInfos = {song};
    UserSettings& p = UserSettings::Instance();
    p.onboarded = true;
    p.numberOfCompletes = 5;  // two wins past the first four: three themes are open
    p.unlockedSongs = {song.localId};
    p.completedTutorials[TutorialType::FirstPlay] = true;
    ASSERT_TRUE(p.Save());
    UserSettings::Reset();

    engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 11);
    ShellScenes builders;
    builders.bootstrap = [](Engine&) {};
    RegisterGameScenes(*engine, std::move(builders));
    int frame = 0;
    draw = engine->onRender.Subscribe([&] {
        if (++frame % 4 == 0)
            window->RenderFrame(*engine);
    });
    engine->LoadScene("Bootstrap");
    Frames(2);
    SceneController* nav = SceneController::instance();
    nav->LoadLevel(song);
    ASSERT_TRUE(
        Until([&] { return engine->activeScene() == scenes::kHome && !nav->loading(); }, 300));
    Frames(30);
    const auto& themes = AuthoredWorlds().themes;
    WorldChoiceInput autoChoice;
    autoChoice.numberOfCompletes = 5;
    EXPECT_EQ(LevelWorld(),
              themes[size_t(ChooseThemeIndex(AuthoredWorlds(), autoChoice))].attribute.get());

    PlayHud* hud = engine->FindComponent<PlayHud>();
    ASSERT_TRUE(hud && hud->themes && hud->themes->gameObject().activeInHierarchy());
    auto* badge = hud->themes->gameObject().GetComponent<ThemeNotifBadgeController>();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text->text, "3");
    Click(*hud->themes);
    Frames(40);
    auto* list = engine->FindComponent<ThemeListController>();
    ASSERT_TRUE(list && list->gameObject().activeInHierarchy());
    window->RenderFrame(*engine);
    EXPECT_TRUE(window->SaveScreenshot(std::string(ZV_SCREENSHOT_DIR) + "/themes_list.png"));
    ASSERT_GE(list->rows().size(), 3u);
    ThemeCellController& winter = *list->rows()[2];
    ASSERT_TRUE(winter.use->activeInHierarchy());
    Click(*winter.useButton);

    ASSERT_TRUE(Until([&] { return nav->loading(); }, 60));
    ASSERT_TRUE(Until([&] { return !nav->loading() && LevelWorld(); }, 300));
    EXPECT_EQ(engine->activeScene(), scenes::kHome);
    EXPECT_EQ(LevelWorld(), themes[2].attribute.get());
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().activeTheme, themes[2].type);
}

}  // namespace
}  // namespace zv
