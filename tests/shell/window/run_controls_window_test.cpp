// The start of a level and the lane world's steering in a window: the song title comes down
// to its place as the level opens, and the lane runner changes lanes by a mouse drag and a
// finger's swipe pushed through the window's event queue, as well as by the arrow keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "core/user_settings.h"
#include "platform/camera/camera.h"
#include "platform/services/ads.h"
#include "platform/ui/rect_transform.h"
#include "play/cameras.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/level_stage.h"
#include "play/play_hud.h"
#include "play/player_controller.h"
#include "shell/scene_controller.h"
#include "test_window.h"
#include "tests/play/scene_fixture.h"
#include "window_test.h"

namespace zv {
namespace {

constexpr int kRunW = 640, kRunH = 360, kRunFps = 60;

// Eight seconds of notes half a second apart over a few keys.
LevelInfo LaneSong(LevelMode mode) {
    return testing::TuneLevel(mode, testing::NoteRun(16, 480, 480, {60, 64, 67, 64}));
}

class RunControlsWindow : public testing::WindowTest {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        OpenWindow(kRunW, kRunH);
    }
    void ResetMore() override {
        services::AdMediation::SetInstance(nullptr);
        SceneController::lastPlayedSong.reset();
    }
    // An onboarded player past the tutorials, by default on a first play (misses cost
    // nothing) and steering: the level is open at its intro.
    void Open(LevelMode mode, int completes = 0, bool autopilot = false) {
        UserSettings& p = UserSettings::Instance();
        p.onboarded = true;
        p.numberOfCompletes = completes;
        p.autopilot = autopilot;
        p.unlockedSongs = {LaneSong(mode).localId};
        p.completedTutorials[TutorialType::FirstPlay] = true;
        p.completedTutorials[TutorialType::RailsMode] = true;
        p.completedTutorials[TutorialType::PianoTiles] = true;
        ASSERT_TRUE(p.Save());
        UserSettings::Reset();
        ASSERT_NE(OpenHome({LaneSong(mode)}, kRunFps), nullptr);
        level = LevelController::instance;
        hud = engine->FindComponent<PlayHud>();
        ASSERT_NE(level, nullptr);
        ASSERT_NE(hud, nullptr);
    }

    void MouseDrag(Vec2 a, Vec2 b, int steps) {
        testing::PushDrag(a, b, steps, h, [this] { Frame(); });
    }
    // A touch screen's finger from `a` to `b` (shares of the window, y down as SDL has it).
    void FingerSwipe(Vec2 a, Vec2 b, int steps) {
        auto push = [&](Uint32 type, Vec2 p) {
            SDL_Event e{};
            e.type = type;
            e.tfinger.touchId = 1;
            e.tfinger.fingerId = 7;
            e.tfinger.x = p.x;
            e.tfinger.y = p.y;
            SDL_PushEvent(&e);
            Frame();
        };
        push(SDL_FINGERDOWN, a);
        for (int i = 1; i <= steps; ++i)
            push(SDL_FINGERMOTION, a + (b - a) * (float(i) / float(steps)));
        push(SDL_FINGERUP, b);
    }
    float RunnerX() const { return PlayerController::instance->transform().position().x; }

    LevelController* level = nullptr;
    PlayHud* hud = nullptr;
};

TEST_F(RunControlsWindow, TheSongTitleComesDownToItsPlaceAsTheLevelOpens) {
    Open(LevelMode::Default);
    RectTransform& title = RectTransform::Of(*level->hud.songCanvas);
    EXPECT_EQ(level->hud.songName->text, "Tune");
    const Vec2 home(level->songCanvasPos);
    // Still above its place, on its way down, and never back up.
    float y = title.anchoredPosition.y;
    EXPECT_GT(y, home.y + 1);
    Shot("title_sliding.png");
    for (int i = 0; i < kRunFps; ++i) {
        Frame();
        EXPECT_LE(title.anchoredPosition.y, y);
        y = title.anchoredPosition.y;
    }
    Frames(kRunFps / 4);
    EXPECT_EQ(title.anchoredPosition, home);
    const Rect rest = title.screenRect();
    EXPECT_GT(rest.y, float(kRunH) / 2);
    EXPECT_LE(rest.yMax(), float(kRunH) + 1);
    Shot("title_home.png");
}

TEST_F(RunControlsWindow, TheLaneRunnerChangesLanesByMouseDragFingerSwipeAndKeys) {
    Open(LevelMode::Rails);
    ASSERT_EQ(level->tuning.controlType, ControlType::Swipe);
    const float lane = level->tuning.playableWidth / 2;
    PlayerController& runner = *PlayerController::instance;
    Frames(kRunFps / 2);
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kRunFps));
    Frames(kRunFps / 4);
    EXPECT_EQ(runner.swipePos, 0);

    // A short mouse drag to the right: one lane over, and the runner moves into it.
    const Vec2 centre(kRunW / 2.f, kRunH / 2.f);
    MouseDrag(centre, centre + Vec2(kRunH * 0.15f, 0), 3);
    EXPECT_EQ(runner.swipePos, 1);
    Frames(kRunFps / 3);
    EXPECT_GT(RunnerX(), lane * 0.8f);
    Shot("lanes_right.png");
    // Further right there is no lane; mostly upward travel changes none.
    MouseDrag(centre, centre + Vec2(kRunH * 0.15f, 0), 3);
    MouseDrag(centre, centre + Vec2(kRunH * 0.03f, kRunH * 0.3f), 3);
    EXPECT_EQ(runner.swipePos, 1);

    // A long swipe of a finger to the left crosses both lanes, one step at a time.
    FingerSwipe({0.7f, 0.5f}, {0.2f, 0.5f}, 6);
    EXPECT_EQ(runner.swipePos, -1);
    Frames(kRunFps / 3);
    EXPECT_LT(RunnerX(), -lane * 0.8f);
    Shot("lanes_left.png");

    // The right arrow key still steps one lane.
    testing::PushKey(SDLK_RIGHT, SDL_SCANCODE_RIGHT, [this] { Frame(); });
    EXPECT_EQ(runner.swipePos, 0);

    // A drag that starts on the pause button is the button's, not a swipe.
    const Vec2 pause = RectTransform::Of(*level->hud.pauseButton).screenRect().center();
    MouseDrag(pause, pause + Vec2(kRunH * 0.15f, 0), 3);
    EXPECT_EQ(runner.swipePos, 0);
}

// Seen from above, the piano track has its line across it at the runner and a guide on
// every lane edge, bright over the darker track.
TEST_F(RunControlsWindow, ThePianoViewShowsItsLineAndTheGuidesOnTheLaneEdges) {
    Open(LevelMode::PianoTiles);
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kRunFps));
    Frames(kRunFps);
    Shot("piano_view.png");
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(window->ReadPixels(rgba, w, h));
    auto at = [&](int x, int y) {  // y up
        const uint8_t* p = &rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
        return Vec3(p[0], p[1], p[2]);
    };
    // Darker than the track a few pixels to either side, somewhere along its length.
    auto standsOut = [&](int x, int y0, int y1) {
        for (int y = y0; y < y1; y += 4)
            if (x > 6 && x < w - 6 && glm::length(at(x - 6, y) - at(x, y)) > 25 &&
                glm::length(at(x + 6, y) - at(x, y)) > 25)
                return true;
        return false;
    };
    const Camera& eye = *Camera::main();
    const float z = PlayerController::instance->transform().position().z;
    for (int i = 0; i < 5; ++i) {
        const Vec3 p = eye.WorldToScreenPoint(Vec3((float(i) - 2) * 1.125f, 0, z + 2));
        EXPECT_TRUE(standsOut(int(p.x), kRunH / 2 + 10, kRunH - 80)) << "guide " << i;
    }
    EXPECT_TRUE(level->cameras->pianoLine->activeInHierarchy());
}

// A level that runs on into the final stage passes under the finish line at its last note.
TEST_F(RunControlsWindow, TheFinishLineStandsOverTheLastNoteAheadOfTheRunner) {
    Open(LevelMode::Default, 2, true);
    Click(hud->start->gameObject());
    ASSERT_TRUE(Until([&] { return GameController::gameStarted; }, 2 * kRunFps));
    GameObject* line = level->stage ? level->stage->finishLine : nullptr;
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->activeInHierarchy());
    const float z = line->transform().position().z;
    ASSERT_TRUE(Until([&] { return PlayerController::instance->transform().position().z > z - 9; },
                      12 * kRunFps));
    Shot("finish_line.png");
    // Its beam is in the upper half of the window, and the same frame drawn without the
    // line differs there.
    const Vec3 beam = Camera::main()->WorldToScreenPoint(Vec3(0, 4.2f, z));
    ASSERT_GT(beam.z, 0);
    ASSERT_GT(beam.x, 10);
    ASSERT_LT(beam.x, float(kRunW - 10));
    ASSERT_GT(beam.y, float(kRunH) / 2);
    ASSERT_LT(beam.y, float(kRunH - 10));
    std::vector<uint8_t> with, without;
    int w = 0, h = 0;
    ASSERT_TRUE(window->ReadPixels(with, w, h));
    line->SetActive(false);
    window->RenderFrame(*engine);
    ASSERT_TRUE(window->ReadPixels(without, w, h));
    line->SetActive(true);
    int changed = 0;
    for (int y = int(beam.y) - 8; y <= int(beam.y) + 8; ++y)
        for (int x = int(beam.x) - 8; x <= int(beam.x) + 8; ++x) {
            const size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
            int d = 0;
            for (size_t c = 0; c < 3; ++c)
                d += std::abs(int(with[i + c]) - int(without[i + c]));
            changed += d > 60;
        }
    EXPECT_GT(changed, 20);
}

}  // namespace
}  // namespace zv
