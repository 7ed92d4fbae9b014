// A game window on a private Xvfb for the dashboard's window tests: a fresh install, the
// window at the test's size, frames stepped with the window's events, clicks pushed as the
// desktop sends them, and the game's statics reset around each test.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/level_group.h"
#include "dashboard/dashboard.h"
#include "platform/engine/engine.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "shell/bootstrap_controller.h"
#include "shell/scene_controller.h"
#include "tests/core/profile_fixture.h"
#include "tests/shell/window/test_window.h"
#include "track/note_plane.h"

namespace zv::testing {

class GameWindow : public FreshInstall {
  protected:
    // Starts the display and opens the window; the test skips without Xvfb.
    void OpenWindow(int width, int height) {
        w = width;
        h = height;
        ResetStatics();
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
        ResetStatics();
        FreshInstall::TearDown();
    }
    static void ResetStatics() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
        DashboardController::ResetStatics();
        SceneController::lastPlayedSong.reset();
        StartupServices::Reset();
        LevelGroupController::Reset();
    }
    // llvmpipe draws slower than the game steps: one frame in four is drawn.
    void DrawEveryFourthFrame() {
        draw = engine->onRender.Subscribe([this] {
            if (drawNext || ++frameCount % 4 == 0)
                window->RenderFrame(*engine);
        });
    }

    void Frame() {
        window->PumpEvents(engine->input());
        engine->Step();
        window->Present();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    bool Until(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    void Click(Vec2 p) {
        PushClick(p, h, [this] { Frame(); });
    }
    void Click(const Component& c) {
        Click(RectTransform::Of(c.gameObject()).screenRect().center());
    }
    // Draws a frame and saves it beside the test.
    void Shot(const std::string& name) {
        drawNext = true;
        Frame();
        drawNext = false;
        EXPECT_TRUE(window->SaveScreenshot(std::string(ZV_SCREENSHOT_DIR) + "/" + name));
    }

    int w = 0, h = 0;
    std::unique_ptr<XvfbDisplay> display;
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine;
    Subscription draw;
    bool drawNext = false;
    int frameCount = 0;
};

}  // namespace zv::testing
