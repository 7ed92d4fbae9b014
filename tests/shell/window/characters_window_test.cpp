// Characters in a real window under a private Xvfb: the button images drawn by the
// thumbnails tool are all different, filled by their character and the same as the ones
// shipped; and the selector opened from the intro previews a locked character, closes back
// to the chosen one, picks a free one that then runs the level.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/thumbnail_render.h"
#include "catalogue/character_selector.h"
#include "characters/characters.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/paths.h"
#include "platform/engine/time.h"
#include "platform/render/png.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/services/ads.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/game_controller.h"
#include "play/in_level_screens.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/play_hud.h"
#include "play/player_controller.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "test_window.h"
#include "tests/play/scene_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/track/song_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Checks the game's characters by their pixels and by driving the selector in a window on a
// private X display. One test draws the thumbnails and compares them with each other and with the
// shipped files through Picture. The other starts the navigator on a one-song catalogue, previews,
// picks and runs a character, and compares the one in the scene with the one saved. Both open
// their window first, since rendering and clicks depend on it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool Read(const fs::path& p) { return ReadPng(p.string(), width, height, rgba); }
    // Mean absolute difference per channel, 0..255.
    double Difference(const Picture& o) const {
        // Pictures that cannot be compared byte for byte get the largest possible difference, so
        // they can never pass as the same.
        if (o.rgba.size() != rgba.size() || rgba.empty())
            return 255;
        double sum = 0;
        // Alpha is averaged in with the colours: a picture off by 8 in one of its four channels
        // everywhere differs by 2.
        for (size_t i = 0; i < rgba.size(); ++i)
            sum += std::abs(int(rgba[i]) - int(o.rgba[i]));
        return sum / double(rgba.size());
    }
    // The share of pixels unlike the top-left one (the backdrop).
    double Filled() const {
        size_t unlike = 0;
        // The three colour distances are added and alpha is left out. Being off by 10 in each
        // gives 30 and still counts as backdrop; 11 in each gives 33 and counts as filled.
        for (size_t i = 0; i < rgba.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d += std::abs(int(rgba[i + size_t(c)]) - int(rgba[size_t(c)]));
            unlike += d > 30;
        }
        // Four bytes make a pixel. The picture must not be empty, or this divides zero by zero.
        return double(unlike) / double(rgba.size() / 4);
    }
};

class CharactersWindow : public testing::PlaySceneFixture {
  protected:
    void SetUp() override {
        PlaySceneFixture::SetUp();
        std::string why;
        display = XvfbDisplay::Start(&why, 800, 600);
        // A skip here also keeps the test body from running, but TearDown still runs, with the
        // window and display pointers null.
        if (!display)
            GTEST_SKIP() << "Xvfb cannot start (" << why << "); the window tests need xvfb";
    }
    void TearDown() override {
        // The order matters: the engine goes first, then the window, and the display the window is
        // on goes last. The base fixture is torn down after all of them.
        engine.reset();
        window.reset();
        display.reset();
        services::AdMediation::SetInstance(nullptr);
        SceneController::lastPlayedSong.reset();
        PlaySceneFixture::TearDown();
    }
    void Open(int w, int h) {
        std::string why;
        window = testing::OpenTestWindow(w, h, &why);
        ASSERT_TRUE(window) << why;
        height = h;
    }

    // Events are pumped before the step so that the engine sees input in the same frame. Only
    // every fourth frame is drawn, to save time, so a test that wants a picture of the current
    // state has to render once more itself.
    void Frame() {
        window->PumpEvents(engine->input());
        engine->Step();
        if (++frames % 4 == 0) {
            window->RenderFrame(*engine);
            window->Present();
        }
    }
    // The limit counts engine frames, not wall time, so a slow machine does not make a wait fail.
    bool Until(const std::function<bool()>& done, int maxFrames) {
        return testing::StepUntil(done, maxFrames, [this] { Frame(); });
    }
    void Click(GameObject& o) {
        testing::PushClick(RectTransform::Of(o).screenRect().center(), height, [this] { Frame(); });
    }
    void Click(Component* c) { Click(c->gameObject()); }
    // Reads the number from the player object in the scene, not from the profile, so a preview and
    // a saved choice can be told apart. Returns 0 when there is no player or it carries no
    // identity.
    int Shown() const {
        auto* pc = PlayerController::instance;
        auto* id = pc ? pc->gameObject().GetComponent<characters::CharacterIdentity>() : nullptr;
        return id ? id->number : 0;
    }

    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<SdlWindow> window;
    int height = 0, frames = 0;
};

TEST_F(CharactersWindow, TheThumbnailsAreAllDifferentFilledAndTheOnesShipped) {
    Open(app::kThumbnailSize, app::kThumbnailSize);
    testing::TempDir out;
    const app::ThumbnailResult r = app::RenderThumbnails(*window, out.path());
    ASSERT_EQ(r.error, "");
    ASSERT_GE(r.files.size(), 16u);
    ASSERT_EQ(int(r.files.size()), characters::Count(false) + characters::Count(true));
    std::vector<Picture> drawn(r.files.size());
    for (size_t i = 0; i < r.files.size(); ++i) {
        ASSERT_TRUE(drawn[i].Read(r.files[i])) << r.files[i];
        EXPECT_EQ(drawn[i].width, app::kThumbnailSize);
        EXPECT_GT(drawn[i].Filled(), 0.15) << r.files[i];
        // Mesa's software renderer draws the same pixels on one machine; a little slack
        // for another one.
        Picture shipped;
        const fs::path asset = paths::AssetDir() / "characters" / r.files[i].filename();
        ASSERT_TRUE(shipped.Read(asset)) << asset << ": run `zorvane thumbnails assets/characters`";
        // The limit for "the same" (1.5) lies well under the one for "different" (4.0) below, so
        // rendering slack cannot be mistaken for another character.
        EXPECT_LT(drawn[i].Difference(shipped), 1.5)
            << asset << " is out of date: run `zorvane thumbnails assets/characters`";
    }
    // Starting j after i compares each pair once and never a picture with itself: 16 pictures make
    // 120 comparisons.
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_GT(drawn[i].Difference(drawn[j]), 4.0) << r.files[i] << " " << r.files[j];
}

TEST_F(CharactersWindow, TheSelectorPreviewsALockedOneAndPicksAFreeOneThatRuns) {
    constexpr int kW = 960, kH = 540;
    Open(kW, kH);
    LevelInfo song;
    song.name = "Short Song";
    song.localId = "short-0";
    song.levelInfoType = LevelInfoType::Remote;
    // Sixteen notes half a second apart last about eight seconds, so the song is still going when
    // the run is looked at near the end.
    song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(16, 480, 480, {60, 64, 67, 64})}));
    song.activeTracks = {0};
    UserSettings& p = UserSettings::Instance();
    p.onboarded = true;
    p.numberOfCompletes = 2;  // past the first play: the skins button shows
    p.autopilot = true;
    p.unlockedSongs = {song.localId};
    // The profile is saved before Reset drops the one in memory, and `p` must not be used after
    // that; later checks ask Instance() again.
    ASSERT_TRUE(p.Save());
    UserSettings::Reset();

    LevelGroupController::levelGroup.levelInfos = {song};
    engine.reset();  // the fixture's, before this one becomes the current engine
    // Each step is a sixtieth of a second, so the frame counts below are times: 60 is one second
    // and 180 three.
    engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 5);
    ShellScenes builders;
    builders.bootstrap = [](Engine&) {};
    builders.dashboard = [](Engine&) {};
    RegisterShellScenes(*engine, std::move(builders));
    engine->LoadScene(scenes::kBootstrap);
    Frame();
    Frame();
    SceneController* navigator = SceneController::instance();
    ASSERT_NE(navigator, nullptr);
    navigator->LoadLevel(song);
    // The load has to be seen starting before its end is awaited. Waiting only for "not loading"
    // could succeed at once, before it had begun.
    ASSERT_TRUE(Until([&] { return navigator->loading(); }, 60));
    ASSERT_TRUE(Until([&] { return !navigator->loading(); }, 180));
    for (int i = 0; i < 30; ++i)
        Frame();
    PlayHud* hud = engine->FindComponent<PlayHud>();
    auto* selector = engine->FindComponent<CharacterSelector>();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(hud->skins->gameObject().activeInHierarchy());
    // Character numbers start at 1 while the selector's buttons are indexed from 0, so buttons[3]
    // stands for character 4.
    EXPECT_EQ(Shown(), 1);

    // Remembered so that closing the selector can be checked to restore the banner's earlier
    // state, whichever it was.
    const bool banner = services::AdMediation::Instance().bannerVisible();
    Click(hud->skins);
    ASSERT_TRUE(selector->shown());
    EXPECT_FALSE(hud->intro->activeInHierarchy());
    EXPECT_FALSE(services::AdMediation::Instance().bannerVisible()) << "not over the selector";
    for (int i = 0; i < 60; ++i)  // the camera closes in
        Frame();
    window->RenderFrame(*engine);
    EXPECT_TRUE(window->SaveScreenshot(std::string(ZV_SCREENSHOT_DIR) + "/characters_open.png"));

    // A locked one shows in the scene, with the unlock control, but is not chosen.
    Click(selector->buttons[3]->button);
    Frame();
    EXPECT_EQ(Shown(), 4);
    EXPECT_TRUE(selector->unlockButton->gameObject().activeInHierarchy());
    // The scene shows 4 while the profile keeps 1: a preview must not write the choice.
    EXPECT_EQ(UserSettings::Instance().character, 1);
    window->RenderFrame(*engine);
    EXPECT_TRUE(window->SaveScreenshot(std::string(ZV_SCREENSHOT_DIR) + "/characters_locked.png"));
    Click(selector->closeButton);
    Frame();
    EXPECT_FALSE(selector->shown());
    // Closing without a pick puts the chosen character back in the scene.
    EXPECT_EQ(Shown(), 1);
    EXPECT_TRUE(hud->intro->activeInHierarchy());
    EXPECT_EQ(services::AdMediation::Instance().bannerVisible(), banner);

    // The free second one is picked and saved.
    Click(hud->skins);
    Click(selector->buttons[1]->button);
    Frame();
    // A free character offers the pick control instead of the unlock one, and the choice is made
    // by that second click, not by the preview.
    ASSERT_TRUE(selector->pickButton->gameObject().activeInHierarchy());
    Click(selector->pickButton);
    EXPECT_TRUE(selector->inUseButton->activeInHierarchy());
    Click(selector->closeButton);
    Frame();
    EXPECT_EQ(Shown(), 2);
    EXPECT_EQ(UserSettings::Instance().character, 2);

    // It runs the level.
    for (int i = 0; i < 30; ++i)
        Frame();
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 4 * 60));
    for (int i = 0; i < 90; ++i)
        Frame();
    // Checked again 90 frames into the run, so that starting the level cannot have swapped the
    // picked character for the default.
    EXPECT_EQ(Shown(), 2);
    window->RenderFrame(*engine);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(window->ReadPixels(rgba, w, h));
    // Sunny's yellow top and red hair are on the screen.
    size_t yellow = 0;
    // Each matching pixel adds one. (240, 200, 60) counts; white does not, as its green is over
    // the cap and its blue is too high.
    for (size_t i = 0; i < rgba.size(); i += 4)
        yellow += rgba[i] > 200 && rgba[i + 1] > 150 && rgba[i + 1] < 225 && rgba[i + 2] < 110;
    // 200 pixels is a small part of the 518,400 in a 960 by 540 window, so the character may be
    // small on the screen.
    EXPECT_GT(yellow, 200u);
    EXPECT_TRUE(window->SaveScreenshot(std::string(ZV_SCREENSHOT_DIR) + "/characters_run.png"));
}

}  // namespace
}  // namespace zv
