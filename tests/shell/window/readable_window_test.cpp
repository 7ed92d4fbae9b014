// The game read at a landscape, a portrait and a small window: the run's top row (diamond
// pill, progress bar with its star markers, score, pause button) keeps its pieces apart and
// inside the window, a long title and artist line fit their boxes, the first start's panel
// leaves the logo clear, and the score is drawn with a dark ring on the pale winter sky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/render/sdl_window.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/level_stage.h"
#include "play/play_hud.h"
#include "shell/animated_panel.h"
#include "shell/bootstrap_controller.h"
#include "shell/onboarding_panels.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "tests/track/song_fixture.h"
#include "window_test.h"

namespace zv {
namespace {

constexpr int kReadableFps = 60;

using testing::WindowSize;

struct Piece {
    std::string name;
    Rect box;
};

class Readable : public testing::WindowTest, public ::testing::WithParamInterface<WindowSize> {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        OpenWindow(GetParam().width, GetParam().height);
    }
    void ResetMore() override {
        SceneController::lastPlayedSong.reset();
        StartupServices::Reset();
        LevelGroupController::Reset();
    }
    void StartEngine(ShellScenes builders) {
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / kReadableFps), 5);
        RegisterShellScenes(*engine, std::move(builders));
        DrawEveryFourthFrame();
        engine->LoadScene(scenes::kBootstrap);
    }

    bool Inside(const Rect& r) const {
        return r.x >= -0.5f && r.y >= -0.5f && r.xMax() <= float(w) + 0.5f &&
               r.yMax() <= float(h) + 0.5f;
    }
    static bool Overlap(const Rect& a, const Rect& b) {
        return a.x < b.xMax() - 0.5f && b.x < a.xMax() - 0.5f && a.y < b.yMax() - 0.5f &&
               b.y < a.yMax() - 0.5f;
    }
    void ExpectApartAndInside(const std::vector<Piece>& pieces) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_TRUE(Inside(pieces[i].box)) << pieces[i].name << " runs off the window";
            for (size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(Overlap(pieces[i].box, pieces[j].box))
                    << pieces[i].name << " overlaps " << pieces[j].name;
        }
    }
    static Rect Box(const GameObject& o) {
        return RectTransform::Of(const_cast<GameObject&>(o)).screenRect();
    }
    const DrawnText* Drawn(const Text* text) const {
        for (const DrawnText& d : window->drawnTexts())
            if (d.text == text)
                return &d;
        return nullptr;
    }

    // The frame's pixel at window point (x, y), y up, as 0..1 luminance.
    float Luma(int x, int y) const {
        const size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
        return (0.3f * pixels[i] + 0.59f * pixels[i + 1] + 0.11f * pixels[i + 2]) / 255.f;
    }
    void ReadFrame() {
        int pw = 0, ph = 0;
        ASSERT_TRUE(window->ReadPixels(pixels, pw, ph));
        ASSERT_EQ(pw, w);
        ASSERT_EQ(ph, h);
    }

    std::vector<uint8_t> pixels;
};

TEST_P(Readable, TheFirstStartsPanelLeavesTheLogoClear) {
    OnboardingWidgets ui;
    ShellScenes builders;
    builders.bootstrap = [&ui](Engine& e) { ui = BuildBootstrapScene(e); };
    StartEngine(std::move(builders));
    ASSERT_TRUE(Until([&] { return ui.agePanel && ui.agePanel->gameObject().activeInHierarchy(); },
                      2 * kReadableFps));
    Frames(kReadableFps);  // the box has popped in
    Shot(std::string("readable_onboarding_") + GetParam().name + ".png");
    GameObject* logo = engine->Find("Logo");
    ASSERT_NE(logo, nullptr);
    ExpectApartAndInside({{"the logo", Box(*logo)},
                          {"the age question", Box(ui.agePanel->container->gameObject())}});
    // The logo is drawn in full: its letters are the frame's brightest pixels.
    ReadFrame();
    const Rect l = Box(*logo);
    int bright = 0;
    for (int y = int(l.y); y < int(l.yMax()); ++y)
        for (int x = int(l.x); x < int(l.xMax()); ++x)
            bright += Luma(x, y) > 0.9f;
    EXPECT_GT(bright, 400);
}

TEST_P(Readable, TheRunsTopRowAndTitleFitAndTheScoreIsOutlined) {
    LevelInfo song;
    song.name = "The Longest Night Of The Whole Northern Winter, Sung Slowly By Candlelight";
    song.artist = "The Evening Choir And Orchestra Of The Old Harbour Town, With Friends";
    song.localId = "long-title";
    song.levelInfoType = LevelInfoType::Remote;
    song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(24, 480, 480, {60, 64, 67, 64})}));
    song.activeTracks = {0};
    LevelGroupController::levelGroup.levelInfos = {song};
    UserSettings& p = UserSettings::Instance();
    p.onboarded = true;
    p.unlockedSongs = {song.localId};
    p.numberOfCompletes = 3;
    p.autopilot = true;
    p.activeTheme = ThemeType::Winter;  // the palest sky
    p.completedTutorials[TutorialType::FirstPlay] = true;
    ASSERT_TRUE(p.Save());
    UserSettings::Reset();

    ShellScenes builders;
    builders.bootstrap = [](Engine&) {};
    builders.dashboard = [](Engine&) {};
    StartEngine(std::move(builders));
    Frames(2);
    SceneController* navigator = SceneController::instance();
    ASSERT_NE(navigator, nullptr);
    navigator->LoadLevel(song);
    ASSERT_TRUE(Until([&] { return LevelController::instance && engine->FindComponent<PlayHud>(); },
                      4 * kReadableFps));
    Frames(kReadableFps);
    LevelController& level = *LevelController::instance;
    PlayHud& hud = *engine->FindComponent<PlayHud>();
    Shot(std::string("readable_intro_") + GetParam().name + ".png");

    // The intro: the long lines shrink and end in an ellipsis, inside the window and clear of
    // the button columns.
    // The title is too long at any size; the artist line breaks between words.
    for (Text* line : {level.hud.songName, level.hud.artistName}) {
        const DrawnText* d = Drawn(line);
        ASSERT_NE(d, nullptr) << line->gameObject().name;
        EXPECT_FALSE(d->cut) << d->shown;
        EXPECT_EQ(d->ellipsis, line == level.hud.songName) << d->shown;
    }
    ExpectApartAndInside({{"the title", Box(level.hud.songName->gameObject())},
                          {"the home button", Box(hud.home->gameObject())},
                          {"the skins button", Box(hud.skins->gameObject())}});
    ExpectApartAndInside({{"the artist line", Box(level.hud.artistName->gameObject())},
                          {"the mode toggle", Box(hud.modeToggle->gameObject())},
                          {"the themes button", Box(hud.themes->gameObject())}});

    Click(*hud.start);
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kReadableFps));
    Frames(kReadableFps);
    Shot(std::string("readable_run_") + GetParam().name + ".png");

    // The run's top row apart and in the window; the bar counts with its star markers' reach.
    Rect bar = Box(*level.hud.progressSlider);
    const auto& markers = level.stage->rewardHud.starUiPair;
    ASSERT_FALSE(markers.empty());
    for (const auto& [index, marker] : markers) {
        const Rect m = marker->screenRect();
        EXPECT_TRUE(Overlap(m, Box(*level.hud.progressSlider))) << "star " << index;
        const float x0 = std::min(bar.x, m.x), y0 = std::min(bar.y, m.y);
        bar =
            Rect{x0, y0, std::max(bar.xMax(), m.xMax()) - x0, std::max(bar.yMax(), m.yMax()) - y0};
    }
    ExpectApartAndInside({{"the diamond pill", Box(*level.hud.diamondCountPanel)},
                          {"the pause button", Box(*level.hud.pauseButton)},
                          {"the score", Box(*level.hud.scoreText)},
                          {"the progress bar with its stars", bar}});
    const DrawnText* score = Drawn(hud.score);
    ASSERT_NE(score, nullptr);
    EXPECT_FALSE(score->cut);
    // A judgement pops up outlined too, in the window.
    auto judgement = [&]() -> const Text* {
        for (Transform* c : level.hud.feedbackContainer->transform().children())
            if (c->gameObject().activeInHierarchy())
                if (const Text* t = c->gameObject().GetComponent<Text>(); t && Drawn(t))
                    return t;
        return nullptr;
    };
    ASSERT_TRUE(Until([&] { return drawn && judgement(); }, 4 * kReadableFps));
    EXPECT_GT(judgement()->outlineWidth, 0.f) << judgement()->text;
    EXPECT_GT(judgement()->outlineColor.a, 0.5f);
    EXPECT_TRUE(Inside(judgement()->screenRect())) << judgement()->text;

    // The score's white glyphs are ringed in dark ink on the pale sky: along each row of its
    // box, a step from the glyph's white out to the sky passes through a dark pixel.
    hud.score->text = "888";
    Shot(std::string("readable_score_") + GetParam().name + ".png");
    ReadFrame();
    const Rect s = Box(*level.hud.scoreText);
    const int reachPx = int(std::ceil(hud.score->outlineWidth * float(h) / 720.f)) + 2;
    // The box's left end holds no glyph: the sky there is pale.
    float sky = 0;
    for (int y = int(s.y); y < int(s.yMax()); ++y)
        for (int x = int(s.x); x < int(s.x) + 8; ++x)
            sky += Luma(x, y) / (8 * float(int(s.yMax()) - int(s.y)));
    EXPECT_GT(sky, 0.6f);
    int edges = 0, ringed = 0;
    for (int y = int(s.y); y < int(s.yMax()); ++y)
        for (int x = int(s.x); x + reachPx < int(s.xMax()); ++x) {
            if (Luma(x, y) <= 0.92f || Luma(x + 1, y) > 0.92f)
                continue;
            ++edges;
            for (int k = 1; k <= reachPx; ++k)
                if (Luma(x + k, y) < 0.35f) {
                    ++ringed;
                    break;
                }
        }
    EXPECT_GT(edges, 20);
    EXPECT_GE(ringed, edges * 3 / 4) << ringed << " of " << edges << " glyph edges ringed";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Readable,
                         ::testing::Values(WindowSize{1280, 720, "landscape"},
                                           WindowSize{720, 1280, "portrait"},
                                           WindowSize{800, 600, "small"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zv
