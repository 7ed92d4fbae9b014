// The settings screen in a window: opened from the song list by a click, its sound switch
// mutes the game, a click on the speed bar sets the speed, and a backup exported here and
// imported into another data folder brings the same profile there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/settings_controller.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "dashboard/dashboard.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/os/file_picker.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "shell/dialogs.h"
#include "shell/interface_sounds.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "tests/core/profile_fixture.h"
#include "tests/shell/window/test_window.h"
#include "tests/track/song_fixture.h"

namespace zv {
namespace {

constexpr int kW = 720, kH = 1280;

class SettingsWindow : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        std::string why;
        display = XvfbDisplay::Start(&why, kW, kH);
        if (!display)
            GTEST_SKIP() << "Xvfb cannot start (" << why << "); the window tests need xvfb";
        window = testing::OpenTestWindow(kW, kH, &why);
        ASSERT_TRUE(window) << why;
        LevelInfo song;
        song.name = "A Short Song";
        song.localId = "short-0";
        song.levelInfoType = LevelInfoType::Remote;
        song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
            testing::SongBytes({testing::NoteRun(8, 480, 480, {60, 64})}));
        LevelGroupController::levelGroup.levelInfos = {song};
    }
    void TearDown() override {
        engine.reset();
        window.reset();
        display.reset();
        tween::KillAll();
        os::FilePicker::Reset();
        ShellAudio::Reset();
        LevelGroupController::Reset();
        FreshInstall::TearDown();
    }

    void OpenSongList() {
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.SetDiamonds(77);
        ASSERT_TRUE(p.Save());
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 7);
        ShellScenes builders;
        builders.bootstrap = [](Engine&) {};
        RegisterGameScenes(*engine, std::move(builders));
        engine->LoadScene(scenes::kBootstrap);
        Frames(2);
        engine->LoadScene(scenes::kDashboard);
        Frames(20);
    }
    void Frame() {
        window->PumpEvents(engine->input());
        engine->Step();
        window->RenderFrame(*engine);
        window->Present();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    void ClickAt(Vec2 p) {
        testing::PushClick(p, kH, [this] { Frame(); });
    }
    void Click(GameObject& o) { ClickAt(RectTransform::Of(o).screenRect().center()); }
    GameObject* Find(const std::string& name) { return engine->Find(name); }
    // The colour under a point of the last frame, as RGB.
    std::array<int, 3> PixelAt(Vec2 p) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(window->ReadPixels(rgba, w, h));
        const size_t i = (size_t(h - 1 - int(p.y)) * size_t(w) + size_t(p.x)) * 4;
        return {rgba.at(i), rgba.at(i + 1), rgba.at(i + 2)};
    }

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
};

TEST_F(SettingsWindow, OpenedFromTheSongListItMutesSetsTheSpeedAndCarriesABackup) {
    OpenSongList();
    GameObject* gear = Find("Settings Button");
    ASSERT_NE(gear, nullptr);
    Click(*gear);
    Frames(2);
    SettingsController* screen = OpenedSettingsScreen();
    ASSERT_NE(screen, nullptr);
    // The white card fills the middle of the window over the dark song list.
    const auto card = PixelAt(RectTransform::Of(screen->gameObject()).screenRect().center());
    EXPECT_GT(card[0] + card[1] + card[2], 3 * 200);
// GCC 12 wrongly sees a copy out of bounds in std::string + literal once inlined (its bug
// 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
    EXPECT_TRUE(window->SaveScreenshot(std::string(ZV_SCREENSHOT_DIR) + "/settings_720x1280.png"));
#pragma GCC diagnostic pop

    ASSERT_TRUE(screen->sound->isOn());
    Click(screen->sound->gameObject());
    EXPECT_FALSE(screen->sound->isOn());
    EXPECT_EQ(ShellAudio::MasterVolume(), 0.f);
    EXPECT_FALSE(UserSettings::Instance().soundsEnabled);

    // A click a fifth of the way along the speed bar (0.5 ... 1.5).
    const Rect bar = RectTransform::Of(screen->speed->gameObject()).screenRect();
    ClickAt({bar.x + bar.width * 0.2f, bar.center().y});
    EXPECT_NEAR(screen->speed->value(), 0.7f, 0.02f);
    Frames(70);  // the delayed save
    const float speed = screen->speed->value();

    GameObject* exportButton = Find("Export");
    ASSERT_NE(exportButton, nullptr);
    Click(*exportButton);
    Frames(2);
    os::FilePicker& picker = os::FilePicker::Instance();
    ASSERT_TRUE(picker.busy());
    testing::TempDir out;
    picker.Choose(out.path());
    Frames(2);
    std::vector<std::filesystem::path> backups;
    for (const auto& e : std::filesystem::directory_iterator(out.path()))
        backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    // "File saved." waits for its button.
    MessageController* saved = engine->FindComponent<MessageController>();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->infoText->text, SettingsController::kFileSaved);
    Frames(40);
    Click(saved->okBtn->gameObject());
    Frames(40);

    // Another data folder: a fresh profile until the backup comes in.
    Install(std::make_unique<testing::TempDir>());
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 0);
    GameObject* importButton = Find("Import");
    ASSERT_NE(importButton, nullptr);
    Click(*importButton);
    Frames(2);
    ASSERT_TRUE(picker.busy());
    picker.Choose(backups[0]);
    Frames(5);
    const UserSettingsData stored = *UserSettings::Load();
    EXPECT_EQ(stored._diamonds, 77);
    EXPECT_FALSE(stored.soundsEnabled);
    EXPECT_FLOAT_EQ(stored.playSpeed, speed);
    EXPECT_EQ(engine->activeScene(), scenes::kDashboard);  // reloaded on the imported profile
}

}  // namespace
}  // namespace zv
