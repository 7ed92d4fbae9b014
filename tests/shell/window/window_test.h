// A game window on a private Xvfb for window tests: a fresh install, the window at the
// test's size, frames stepped with the window's events, clicks and keys pushed as the desktop
// sends them, and the play scene's statics reset around each test.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/level_group.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "services/services_install.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "tests/core/profile_fixture.h"
#include "tests/shell/window/test_window.h"
#include "track/note_plane.h"

namespace zv::testing {

// A window size a test runs at, named for the test's name and its pictures.
struct WindowSize {
    int width, height;
    const char* name;
};
inline void PrintTo(const WindowSize& s, std::ostream* out) {
    *out << s.width << "x" << s.height;
}

class WindowTest : public FreshInstall {
  protected:
    // Starts the display and opens the window; the test skips without Xvfb.
    void OpenWindow(int width, int height) {
        w = width;
        h = height;
        ResetAll();
        std::string why;
        display = XvfbDisplay::Start(&why, w, h);
        if (!display)
            GTEST_SKIP() << "Xvfb cannot start (" << why << "); the window tests need xvfb";
        window = OpenTestWindow(w, h, &why);
        ASSERT_TRUE(window) << why;
    }
    void TearDown() override {
        draw.Reset();
        engine.reset();
        window.reset();
        display.reset();
        ResetAll();
        FreshInstall::TearDown();
    }
    // What a fixture keeps beyond the play scene's statics, cleared around each test.
    virtual void ResetMore() {}
    void ResetAll() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
        ResetMore();
    }
    // llvmpipe draws slower than the game steps: one frame in four is drawn, and the frame
    // after `drawNext` is set; only drawn frames are presented.
    void DrawEveryFourthFrame() {
        sparse = true;
        draw = engine->onRender.Subscribe([this] {
            drawn = drawNext || ++frameCount % 4 == 0;
            if (drawn)
                window->RenderFrame(*engine);
            drawNext = false;
        });
    }

    // The game past start-up on a fixed clock at `fps`, the navigator opening "Home" on the
    // first of `songs` as the song list does, until the scene has loaded.
    SceneController* OpenHome(const std::vector<LevelInfo>& songs, int fps = 60) {
        LevelGroupController::levelGroup.levelInfos = songs;
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / fps), 11);
        ShellScenes builders;
        builders.bootstrap = [](Engine&) {};
        builders.dashboard = [](Engine&) {};
        RegisterShellScenes(*engine, std::move(builders));
        InstallServices(*engine);
        DrawEveryFourthFrame();
        engine->LoadScene(scenes::kBootstrap);
        Frames(2);
        SceneController* navigator = SceneController::instance();
        if (!navigator)
            return nullptr;
        navigator->LoadLevel(songs.at(0));
        if (!Until([&] { return navigator->loading(); }, fps) ||
            !Until([&] { return !navigator->loading(); }, 3 * fps))
            return nullptr;
        return navigator;
    }

    void Frame() {
        window->PumpEvents(engine->input());
        drawn = false;
        engine->Step();
        if (drawn || !sparse)
            window->Present();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    bool Until(const std::function<bool()>& done, int maxFrames) {
        return StepUntil(done, maxFrames, [this] { Frame(); });
    }
    void Click(Vec2 p) {
        PushClick(p, h, [this] { Frame(); });
    }
    void Click(GameObject& o) { Click(RectTransform::Of(o).screenRect().center()); }
    void Click(const Component& c) { Click(c.gameObject()); }
    void Escape() {
        PushEscape([this] { Frame(); });
    }
    // Draws a frame and saves it beside the test.
    void Shot(const std::string& name) {
        drawNext = true;
        Frame();
        drawNext = false;
        const std::string path = std::string(ZV_SCREENSHOT_DIR) + "/" + name;
        EXPECT_TRUE(window->SaveScreenshot(path)) << path;
    }

    int w = 0, h = 0;
    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
    Subscription draw;
    bool drawNext = false, drawn = false, sparse = false;
    int frameCount = 0;
};

}  // namespace zv::testing
