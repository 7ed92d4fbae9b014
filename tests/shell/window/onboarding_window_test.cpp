// The first start in a window: on a fresh data folder the age question is drawn (its text
// is in the frame's pixels), clicks pushed through the window's event queue answer the
// three panels, and the game moves on to "Home" with the first song unlocked and its intro
// shown.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/settings_controller.h"
#include "core/level_group.h"
#include "platform/engine/engine.h"
#include "platform/engine/paths.h"
#include "platform/os/browser.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/store/store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/play_hud.h"
#include "shell/animated_panel.h"
#include "shell/bootstrap_controller.h"
#include "shell/dialogs.h"
#include "shell/onboarding_panels.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "test_window.h"
#include "tests/core/profile_fixture.h"

namespace zv {
namespace {

constexpr int kOnboardingW = 1280, kOnboardingH = 720;

class OnboardingWindow : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        std::string why;
        display = XvfbDisplay::Start(&why, kOnboardingW, kOnboardingH);
        if (!display)
            GTEST_SKIP() << "Xvfb cannot start (" << why << "); the window tests need xvfb";
        window = testing::OpenTestWindow(kOnboardingW, kOnboardingH, &why);
        ASSERT_TRUE(window) << why;

        // The shipped catalogue, loaded by start-up itself.
        StartupServices::Reset();
        engine = std::make_unique<Engine>();
        // The game's own scenes; start-up's builder is the shell's, kept here to reach its widgets.
        ShellScenes builders;
        builders.bootstrap = [this](Engine& e) { ui = BuildBootstrapScene(e); };
        RegisterShellScenes(*engine, std::move(builders));
        draw = engine->onRender.Subscribe([this] { window->RenderFrame(*engine); });
    }
    void Start() { engine->LoadScene("Bootstrap"); }
    void TearDown() override {
        draw.Reset();
        engine.reset();
        window.reset();
        display.reset();
        StartupServices::Reset();
        LevelGroupController::Reset();
        FreshInstall::TearDown();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            window->PumpEvents(engine->input());
            engine->Step();
            window->Present();
        }
        ASSERT_TRUE(window->ReadPixels(pixels, pw, ph));
    }
    // A left click at the middle of the button, pushed as the desktop would send it.
    void Click(Button* b) {
        ClickAt(RectTransform::Of(b->gameObject()).screenRect().center());
        Frames(50);  // the next panel pops in
    }
    void ClickAt(Vec2 p) {
        testing::PushClick(p, kOnboardingH, [this] { Frames(1); });
    }
    // Pixels of a widget's box that are close to a colour.
    int CountNear(const RectTransform& rt, Color c) const {
        Rect r = rt.screenRect();
        int n = 0;
        for (int y = int(r.y); y < int(r.yMax()); ++y)
            for (int x = int(r.x); x < int(r.xMax()); ++x) {
                size_t i = (size_t(ph - 1 - y) * size_t(pw) + size_t(x)) * 4;
                if (std::abs(pixels[i] - c.r * 255) < 40 &&
                    std::abs(pixels[i + 1] - c.g * 255) < 40 &&
                    std::abs(pixels[i + 2] - c.b * 255) < 40)
                    ++n;
            }
        return n;
    }
    std::string Shot(const std::string& name) const {
        std::string path = std::string(ZV_SCREENSHOT_DIR) + "/" + name;
        EXPECT_TRUE(window->SaveScreenshot(path)) << path;
        return path;
    }

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
    Subscription draw;
    OnboardingWidgets ui;
    std::vector<uint8_t> pixels;
    int pw = 0, ph = 0;
};

TEST_F(OnboardingWindow, FreshInstallDrawsTheAgeQuestionAndClicksLeadToHome) {
    Start();
    Frames(60);
    ASSERT_TRUE(ui.agePanel->gameObject().activeInHierarchy());
    Shot("onboarding_age.png");
    ASSERT_EQ(pw, kOnboardingW);
    // The question is drawn: dark glyphs on the white box where its texts are, and none in
    // a stretch of the box that holds no text.
    RectTransform& box = *ui.agePanel->container;
    const Color ink = Color::FromHex("#20243A");
    RectTransform& titleRt = RectTransform::Of(box.transform().Find("Title")->gameObject());
    RectTransform& bodyRt = RectTransform::Of(box.transform().Find("Body")->gameObject());
    EXPECT_GT(CountNear(titleRt, ink), 300);
    EXPECT_GT(CountNear(bodyRt, ink), 300);
    EXPECT_GT(CountNear(titleRt, Color::White()), 1000);

    Click(ui.adultYes);
    EXPECT_TRUE(ui.termsPanel->gameObject().activeInHierarchy());
    EXPECT_FALSE(ui.agePanel->gameObject().activeInHierarchy());
    Shot("onboarding_terms.png");
    // The terms link opens the page shipped with the game in the system browser.
    std::vector<std::vector<std::string>> opened;
    os::SetLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    Click(ui.termsLink);
    os::SetLauncher({});
    ASSERT_EQ(opened.size(), 1u);
    const std::string page = opened[0].at(1);
    EXPECT_EQ(page.rfind("file://", 0), 0u) << page;
    EXPECT_NE(page.find("/legal/terms.html"), std::string::npos) << page;
    EXPECT_TRUE(std::filesystem::is_regular_file(paths::AssetDir() / "legal" / "terms.html"));
    Click(ui.termsAccept);
    EXPECT_TRUE(ui.privacyPanel->gameObject().activeInHierarchy());
    Shot("onboarding_privacy.png");
    Click(ui.privacyAllow);
    Frames(5);
    EXPECT_EQ(engine->activeScene(), "Home");
    // The first song's intro: its name over the track and the start control, waiting.
    Frames(60);
    Shot("home.png");
    LevelController* level = LevelController::instance;
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->hud.introCanvas, nullptr);
    EXPECT_TRUE(level->hud.introCanvas->activeInHierarchy());
    ASSERT_NE(level->hud.songName, nullptr);
    ASSERT_FALSE(LevelGroupController::levelGroup.levelInfos.empty());
    EXPECT_EQ(level->hud.songName->text, LevelGroupController::levelGroup.levelInfos[0].name);
    EXPECT_GT(CountNear(RectTransform::Of(level->hud.songName->gameObject()), Color::White()), 300);
    EXPECT_FALSE(GameController::gameStarted);
    // The answers are the profile's: the settings screen shows sharing allowed, and a click
    // takes it back.
    PlayHud* hud = engine->FindComponent<PlayHud>();
    ASSERT_NE(hud, nullptr);
    Click(hud->settings);
    Frames(2);
    SettingsController* settings = OpenedSettingsScreen();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->privacyPolicyAccepted->isOn());
    ClickAt(RectTransform::Of(settings->privacyPolicyAccepted->gameObject()).screenRect().center());
    EXPECT_FALSE(settings->privacyPolicyAccepted->isOn());
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().isAdult, true);
    EXPECT_FALSE(UserSettings::Instance().dataSharingAllowed);
    EXPECT_TRUE(UserSettings::Instance().onboarded);
    ASSERT_FALSE(LevelGroupController::levelGroup.levelInfos.empty());
    EXPECT_EQ(UserSettings::Instance().unlockedSongs,
              std::vector<std::string>{LevelGroupController::levelGroup.levelInfos[0].localId});
}

// A profile store damaged beyond its previous generation: the game starts afresh and the
// message dialog, drawn over the first panel, says where the damaged copy was kept.
TEST_F(OnboardingWindow, AProfileLostForGoodIsToldWithWhereItsCopyIsKept) {
    ASSERT_TRUE(store::Write("ESUserSettings", R"({"diamonds":900})"));
    const std::filesystem::path file = store::FullPath(store::StoreSettings::Default());
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    store::TakeLossNotice();

    Start();
    ASSERT_TRUE(
        testing::StepUntil([&] { return engine->FindComponent<MessageController>() != nullptr; },
                           300, [this] { Frames(1); }));
    MessageController* message = engine->FindComponent<MessageController>();
    ASSERT_NE(message->infoText, nullptr);
    const std::string& text = message->infoText->text;
    EXPECT_NE(text.find("fresh profile"), std::string::npos) << text;
    const size_t at = text.find(file.string() + ".damaged-");
    ASSERT_NE(at, std::string::npos) << text;
    std::string kept = text.substr(at);
    kept.pop_back();  // the sentence's full stop
    EXPECT_TRUE(std::filesystem::is_regular_file(kept)) << kept;
    Frames(30);
    Shot("profile_lost_message.png");
    EXPECT_GT(
        CountNear(RectTransform::Of(message->infoText->gameObject()), Color::FromHex("#20243A")) +
            CountNear(RectTransform::Of(message->infoText->gameObject()), Color::White()),
        200)
        << "the message is drawn";
    UserSettings::Reset();
    EXPECT_NE(UserSettings::Instance().Diamonds(), 900) << "a fresh profile";
}

}  // namespace
}  // namespace zv
