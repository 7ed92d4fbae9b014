// The play scene's camera switches on a real rig: which camera is live after each moment of
// a run, the views of the piano-tiles and VR modes, the flight camera, the slow-motion ramp,
// the targets and the axis lock; then the same moments reached through the game itself in
// the real play scene with its own rig.
#include <gtest/gtest.h>

#include "core/level_group.h"
#include "level_fixture.h"
#include "platform/camera/camera.h"
#include "platform/engine/log.h"
#include "platform/tween/tween.h"
#include "play/cameras.h"
#include "play/game_controller.h"
#include "play/music_loop.h"
#include "play/play_scene.h"
#include "play/player_controller.h"
#include "play/score_controller.h"
#include "scene_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

// Checks which virtual camera the brain shows as a run moves through play, flight, loss, revive
// and win. Switching works by priority: the play cameras raise one view above the others and the
// brain makes the highest one live. The first group builds a bare rig by hand and calls the switch
// methods directly, so a failure points at the switching itself. The plain tests in the middle
// need no level and check sizes, locked axes and the spotlight. The last group builds the whole
// play scene and reaches the same switches through the level, the score and the outcome, which
// also checks the wiring between them.
class CameraSwitches : public testing::LevelFixture {
  protected:
    // Builds the smallest rig that can switch: a main camera with its brain, and eight virtual
    // cameras as children of the object that holds the play cameras. They are wired by hand
    // because no scene builder runs here.
    void SetUp() override {
        LevelFixture::SetUp();
        GameObject& main = engine.CreateObject("Main Camera");
        main.AddComponent<Camera>();
        brain = &main.AddComponent<CameraBrain>();
        GameObject& rig = engine.CreateObject("Cameras");
        cams = &rig.AddComponent<PlayCameras>();
        // Each camera gets its own priority, 10 for the game view up to 17 for the start view, so
        // no two tie and the live one is well defined from the beginning.
        int p = 10;
        for (VirtualCamera** c : {&cams->cmGame, &cams->cmFail, &cams->cmRbFail, &cams->cmMidAir,
                                  &cams->cmFPS, &cams->cmTopdown, &cams->cmWin, &cams->cmStart}) {
            *c = &engine.CreateObject("cm", &rig.transform()).AddComponent<VirtualCamera>();
            (*c)->SetPriority(p++);
        }
        // The start camera is live before Play.
        cams->cmStart->SetPriority(100);
    }
    // Makes a level in the given mode, applies its controls and geometry, and hands it to the rig.
    // Call it before any switch, since the views depend on the level's mode and flight changes its
    // player mode.
    LevelController& Level(LevelMode mode) {
        LevelInfo l = Catalogue({});
        l.mode = mode;
        LevelController& c = NewController(l);
        c.ApplyModeControlAndGeometry();
        cams->level = &c;
        return c;
    }
    // Updates the brain by hand before asking, so a priority changed a moment ago counts without
    // running a frame. The zero time step lets no time pass for the delayed switches the tests
    // measure.
    VirtualCamera* Live() {
        brain->ManualUpdate(0.f);
        return brain->liveCamera();
    }
    // Turns seconds into whole frames at 60 a second. Adding a half rounds to the nearest frame,
    // where a bare cast would drop one whenever the product falls just short: 0.9 s gives 54
    // frames.
    void RunSeconds(double s) { engine.RunFrames(int(s * 60 + 0.5)); }

    CameraBrain* brain = nullptr;
    PlayCameras* cams = nullptr;
};

// The projection and the guide template must be set before play begins, because the guides are
// made from them and counted straight after the view is applied.
TEST_F(CameraSwitches, PianoTilesGoTopDownAndNeverFirstPerson) {
    Level(LevelMode::PianoTiles);
    bool started = false;
    cams->markGameStarted = [&] { started = true; };
    cams->projection = &engine.CreateObject("projection").transform();
    cams->lineGuideTemplate = [](Engine& e, Transform* parent) -> GameObject& {
        return e.CreateObject("guide", parent);
    };
    cams->OnPlay();
    cams->ApplyViewMode();
    EXPECT_EQ(Live(), cams->cmTopdown);
    ASSERT_EQ(cams->projection->childCount(), 5u);
    // Guide i stands at (i - 2) * 1.125 + 0.015, so the five run from -2.235 to 2.265 across the
    // track. The small shift applies to every guide, not only the first.
    EXPECT_NEAR(cams->projection->GetChild(0)->localPosition.x, -2 * 1.125f + 0.015f, 1e-5);
    EXPECT_NEAR(cams->projection->GetChild(4)->localPosition.z, -10, 1e-5);
    // The game is not marked as started at once but after a short delay, which has to be over
    // within half a second.
    EXPECT_FALSE(started);
    RunSeconds(0.5);
    EXPECT_TRUE(started);
    RunSeconds(2);
    EXPECT_EQ(Live(), cams->cmTopdown);
    // Comparing priorities says more than the live camera does: the first-person view has not been
    // raised behind the top-down one, even two and a half seconds into play.
    EXPECT_LT(cams->cmFPS->priority(), cams->cmTopdown->priority());
}

// The two waits bracket the delay: 54 frames after play the game view is still live, and at 66
// frames the first-person view has replaced it. The top-down priority is noted first, so that even
// a raise that did not win would show.
TEST_F(CameraSwitches, VrGoesFirstPersonAfterASecondAndNeverTopDown) {
    Level(LevelMode::VrMode);
    const int topdown = cams->cmTopdown->priority();
    cams->OnPlay();
    cams->ApplyViewMode();
    EXPECT_EQ(Live(), cams->cmGame);
    RunSeconds(0.9);
    EXPECT_EQ(Live(), cams->cmGame);
    RunSeconds(0.2);
    EXPECT_EQ(Live(), cams->cmFPS);
    EXPECT_EQ(cams->cmTopdown->priority(), topdown);
}

TEST_F(CameraSwitches, FlightCameraComesBackForEveryJetPack) {
    LevelController& l = Level(LevelMode::Default);
    cams->OnPlay();
    cams->SwitchToFlyingMode();
    EXPECT_EQ(Live(), cams->cmMidAir);
    EXPECT_EQ(l.playerMode, PlayerMode::Flying);
    cams->OnFlightExit();
    EXPECT_EQ(Live(), cams->cmGame);
    EXPECT_EQ(l.playerMode, PlayerMode::Default);
    // Not flying: leaving flight again changes nothing.
    const int game = cams->cmGame->priority();
    // A second exit must leave the priority alone. If it raised the game view again, a stray call
    // could take the picture from whichever camera is live by then.
    cams->OnFlightExit();
    EXPECT_EQ(cams->cmGame->priority(), game);
    cams->SwitchToFlyingMode();
    EXPECT_EQ(Live(), cams->cmMidAir);
    // A jet pack taken while flying raises the flight camera again.
    cams->cmGame->SetPriority(cams->cmMidAir->priority() + 5);
    cams->SwitchToFlyingMode();
    EXPECT_EQ(Live(), cams->cmMidAir);
}

// One rig serves all four cases and its priorities are never reset between them, so each switch
// also has to beat whatever the earlier cases left behind. The expected view is a pointer to
// member, looked up on the rig when it is compared.
TEST_F(CameraSwitches, LossViewsByControlAndTheGameCameraAfterARevive) {
    Level(LevelMode::Default);
    struct Case {
        ControlType control;
        bool ragdoll;
        VirtualCamera* PlayCameras::*expected;
    } cases[] = {
        {ControlType::Default, true, &PlayCameras::cmFail},
        {ControlType::Swipe, true, &PlayCameras::cmRbFail},
        {ControlType::Tap, true, &PlayCameras::cmGame},
        {ControlType::Vertical, true, &PlayCameras::cmGame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.control));
        cams->OnPlay();
        EXPECT_EQ(Live(), cams->cmGame);
        cams->OnLose(c.control, c.ragdoll);
        EXPECT_EQ(Live(), cams->*c.expected);
        cams->OnRevive();
        EXPECT_EQ(Live(), cams->cmGame);
    }
    cams->OnWin();
    EXPECT_EQ(Live(), cams->cmWin);
}

// A revive drops back to the game view even where the mode had already gone first person. The next
// play has to start the one-second delay afresh, or the runner would stay in the game view for the
// rest of the run.
TEST_F(CameraSwitches, ReviveThenPlayAppliesTheViewAgain) {
    Level(LevelMode::VrMode);
    cams->OnPlay();
    cams->ApplyViewMode();
    RunSeconds(1.1);
    cams->OnLose(ControlType::Default, true);
    EXPECT_EQ(Live(), cams->cmFail);
    cams->OnRevive();
    EXPECT_EQ(Live(), cams->cmGame);
    cams->OnPlay();
    cams->ApplyViewMode();
    RunSeconds(1.1);
    EXPECT_EQ(Live(), cams->cmFPS);
}

// Seventeen steps in about 3.4 s come to 0.2 s each, or 12 frames. The wait is measured in frames,
// not in scaled time, so the slowed clock does not stretch it.
TEST_F(CameraSwitches, SlowMotionRampTakesSeventeenStepsToRealTime) {
    Level(LevelMode::Default);
    cams->StartRoutine(cams->FromSlowMoToRealtime(1.1f, 0.2f));
    // The slow scale is already in force when the routine has only just been started, before any
    // frame has run.
    EXPECT_NEAR(engine.time().timeScale, 0.2, 1e-6);
    int steps = 0;
    double last = engine.time().timeScale;
    int frames = 0;
    // The frame limit ends the loop if the ramp never reaches 1, so a broken ramp fails the checks
    // below instead of hanging the test.
    while (engine.time().timeScale < 1 && frames < 1000) {
        engine.Step();
        ++frames;
        // A step is counted only when the scale differs from the last one seen, so the frames
        // spent waiting between two steps add nothing.
        if (engine.time().timeScale != last) {
            ++steps;
            last = engine.time().timeScale;
        }
    }
    EXPECT_EQ(steps, 17);
    EXPECT_DOUBLE_EQ(engine.time().timeScale, 1);
    EXPECT_NEAR(frames / 60.0, 3.4, 0.1);
}

// Running views follow the character, loss views the ragdoll's spine, and the first-person view a
// bone found by name beneath that spine. The last argument chooses which of two bone names is
// looked for.
TEST_F(CameraSwitches, TargetsFollowTheCharacterTheRagdollAndTheBone) {
    Level(LevelMode::Default);
    Transform& runner = engine.CreateObject("Runner").transform();
    Transform& spine = engine.CreateObject("spine", &runner).transform();
    Transform& canvas = engine.CreateObject("Diamond Change").transform();
    cams->diamondChangeCanvas = &canvas;

    // The first call logs an error on purpose, so the log is kept off the test's output.
    log::SetStderr(false);
    cams->UpdateCameraTargets(runner, &spine, false);
    EXPECT_EQ(cams->cmFPS->follow, &runner);  // no bone: the character, with an error logged
    Transform& bone = engine.CreateObject("spine.006_end", &spine).transform();
    Transform& catBone = engine.CreateObject("Spine2", &spine).transform();
    // Both bones exist from here on, so the two calls differ only in the flag. This shows that the
    // flag decides and not whichever bone is found first, and that a later call replaces an
    // earlier target.
    cams->UpdateCameraTargets(runner, &spine, false);
    EXPECT_EQ(cams->cmFPS->follow, &bone);
    cams->UpdateCameraTargets(runner, &spine, true);
    EXPECT_EQ(cams->cmFPS->follow, &catBone);

    EXPECT_EQ(cams->cmGame->follow, &runner);
    EXPECT_EQ(cams->cmWin->lookAt, &runner);
    EXPECT_EQ(cams->cmFail->follow, &spine);
    EXPECT_EQ(cams->cmRbFail->lookAt, &spine);
    EXPECT_TRUE(cams->cmGame->enabled());
    // The diamond canvas is hung on the runner, 2.5 above it, so it travels along without being
    // moved each frame.
    EXPECT_EQ(canvas.parent(), &runner);
    EXPECT_NEAR(canvas.localPosition.y, 2.5f, 1e-5);
}

// The orbit is added to the value the camera starts with: 3 becomes 8, not 5. Halfway it must lie
// strictly between the two, which rules out a jump. The second wait runs a little past ten seconds
// so the end value is reached.
TEST_F(CameraSwitches, IntroOrbitAddsFiveOverTenSeconds) {
    Level(LevelMode::Default);
    cams->cmStart->orbitValue = 3;
    cams->StartIntroOrbit();
    RunSeconds(5);
    EXPECT_GT(cams->cmStart->orbitValue, 3);
    EXPECT_LT(cams->cmStart->orbitValue, 8);
    RunSeconds(5.1);
    EXPECT_FLOAT_EQ(cams->cmStart->orbitValue, 8);
}

TEST(CameraViews, TopDownSizeFitsThePianoTrack) {
    // Both portrait sizes fit half the width divided by the aspect, plus 0.1: 2.25 / 0.5 + 0.1 =
    // 4.6 and 2.25 / 0.5625 + 0.1 = 4.1. A narrower window needs a larger size to keep the whole
    // track in sight.
    EXPECT_NEAR(PlayCameras::TopDownOrthographicSize(0.5f, 4.5f), 4.6f, 1e-5);
    EXPECT_NEAR(PlayCameras::TopDownOrthographicSize(9.f / 16, 4.5f), 4.1f, 1e-5);
    // Landscape windows keep the tall phone's view of the track.
    EXPECT_NEAR(PlayCameras::TopDownOrthographicSize(16.f / 9, 4.5f), 4.1f, 1e-5);
}

// Following alone would put the camera at target plus offset, (1, 4, -3). Only Y is locked, so it
// takes the lock's own default of 10 while X and Z still follow. Damping is zero so that a single
// update arrives at the place.
TEST(CameraViews, LockedAxesTakeTheirFixedCoordinates) {
    Engine engine;
    GameObject& target = engine.CreateObject("t");
    target.transform().SetPosition(Vec3(1, 2, 3));
    auto& v = engine.CreateObject("v").AddComponent<VirtualCamera>();
    v.follow = &target.transform();
    v.followOffset = Vec3(0, 2, -6);
    v.damping = Vec3(0);
    auto& lock = v.gameObject().AddComponent<LockCamera>();
    lock.m_lockY = true;
    v.UpdateState(0.f);
    EXPECT_NEAR(v.state().position.x, 1, 1e-5);
    EXPECT_NEAR(v.state().position.y, 10, 1e-5);
    EXPECT_NEAR(v.state().position.z, -3, 1e-5);
}

TEST(CameraViews, SpotlightSwingsBackAndForthUntilDestroyed) {
    Engine engine;
    GameObject& light = engine.CreateObject("Spot");
    auto& spot = light.AddComponent<SpotlightAnimationController>();
    spot.endRotation = Vec3(0, 40, 0);
    spot.animationDuration = 1;
    engine.RunFrames(1);  // starts
    engine.RunFrames(60);
    EXPECT_NEAR(light.transform().localEulerAngles().y, 40, 0.5);
    engine.RunFrames(60);
    EXPECT_NEAR(light.transform().localEulerAngles().y, 0, 0.5);
    // The tween count is shared by the whole program, so the test compares it with the count
    // before the destroy and does not expect zero. The swing repeats without end, and would go on
    // driving a dead transform if it outlived its light.
    const int before = tween::ActiveCount();
    engine.Destroy(light);
    engine.RunFrames(2);
    EXPECT_LT(tween::ActiveCount(), before);
}

// ---------------------------------------------------------------- the play scene's own rig

class SceneCameras : public testing::PlaySceneFixture {
  protected:
    // The play scene for a short tune in `mode`, started up, with start pressed when `play`.
    PlayScene& Scene(LevelMode mode, bool play = true) {
        // Must be set before the scene is built and played, since the count is read from the
        // profile.
        UserSettings::Instance().numberOfCompletes = 3;  // no first-play tutorial
        PlayScene& s =
            BuildPlayScene(*engine, {testing::TuneLevel(mode), -1, LevelControllerMode::Default});
        cams = s.cameras;
        // One frame lets the scene start up before the main camera is looked up. The brain is
        // taken from that camera, so the tests read the view that is really shown. If it is
        // missing, the brain stays null and the live view reads as null instead of crashing.
        engine->Step();
        brain = Camera::main() ? Camera::main()->gameObject().GetComponent<CameraBrain>() : nullptr;
        EXPECT_NE(brain, nullptr);
        EXPECT_EQ(Camera::main(), s.mainCamera);
        if (play) {
            s.level->Play();
            Seconds(0.1);
        }
        return s;
    }
    // Ends one scene and prepares for another in the same test. The old engine goes first, then
    // the statics are reset, and only then is the new engine made, so nothing carries over. The
    // camera and brain pointers belong to the old scene until the next one is built.
    void NewEngine() {
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
    }
    void Seconds(double s) { engine->RunFrames(int(s * 60 + 0.5)); }
    VirtualCamera* Live() const { return brain ? brain->liveCamera() : nullptr; }

    PlayCameras* cams = nullptr;
    CameraBrain* brain = nullptr;
};

TEST_F(SceneCameras, StartViewBeforePlayThenTheRunningViewSeenThroughTheMainCamera) {
    PlayScene& s = Scene(LevelMode::Default, false);
    Seconds(1);
    EXPECT_EQ(Live(), cams->cmStart);
    // Every view of the runner has its target, the first-person view its bone.
    for (VirtualCamera* c : {cams->cmStart, cams->cmGame, cams->cmMidAir, cams->cmFPS,
                             cams->cmTopdown, cams->cmFail, cams->cmRbFail, cams->cmWin})
        EXPECT_NE(c->follow, nullptr);
    EXPECT_EQ(cams->cmFPS->follow->gameObject().name, PlayCameras::kFpsBone);

    s.level->Play();
    Seconds(0.1);
    EXPECT_EQ(Live(), cams->cmGame);
    Seconds(3);
    // The blend must be over before the position is checked, or the eye would still be somewhere
    // between the start view and the running view.
    EXPECT_FALSE(brain->isBlending());
    // Behind and above the runner, looking ahead along the track.
    const Transform& eye = s.mainCamera->transform();
    const Vec3 runner = PlayerController::instance->transform().position();
    EXPECT_LT(eye.position().z, runner.z);
    EXPECT_GT(eye.position().y, runner.y + 1);
    EXPECT_GT(eye.forward().z, 0.5f);
    EXPECT_FALSE(s.mainCamera->orthographic);
}

// The piano line and the five guides between the lanes travel with the runner, in the
// top-down view only; a Play after a revive adds no second set.
TEST_F(SceneCameras, PianoTilesShowTheirLineAndGuidesWhichTravelWithTheRunner) {
    // Collects the guides by name from whatever else hangs on the projection. It reads the rig
    // pointer on each call, so it looks at the second scene once that one is built.
    auto guides = [&] {
        std::vector<const Transform*> found;
        for (const auto& c : cams->projection->children())
            if (c->gameObject().name == "Line Guide")
                found.push_back(c);
        return found;
    };
    Scene(LevelMode::Default);
    EXPECT_FALSE(cams->pianoLine->activeInHierarchy());
    EXPECT_TRUE(guides().empty());
    NewEngine();

    PlayScene& s = Scene(LevelMode::PianoTiles);
    EXPECT_TRUE(cams->pianoLine->activeInHierarchy());
    ASSERT_EQ(guides().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // On the lane edges of the 1.125-unit lanes, from behind the runner.
        EXPECT_NEAR(guides()[i]->localPosition.x, (float(i) - 2) * 1.125f + 0.015f, 1e-4) << i;
        EXPECT_NEAR(guides()[i]->localPosition.z, -10, 1e-4);
    }
    Seconds(3);
    const float z = PlayerController::instance->transform().position().z;
    // The runner has to be well away from the start, or the two checks below, with their tolerance
    // of 1, would pass for a line that never moved.
    ASSERT_GT(z, 5);
    EXPECT_NEAR(cams->projection->position().z, z, 1);
    EXPECT_NEAR(cams->pianoLine->transform().position().z, z, 1);
    s.LoseLevel();
    Seconds(0.5);
    s.level->Resurrect();
    s.level->Play();
    Seconds(1);
    // The second play ran the top-down set-up again on a projection that already had its guides,
    // so making them without a check would give ten.
    EXPECT_EQ(guides().size(), 5u);
}

TEST_F(SceneCameras, PianoTilesLookStraightDownAndNeverFirstPerson) {
    Scene(LevelMode::PianoTiles);
    EXPECT_EQ(Live(), cams->cmTopdown);
    Seconds(3);
    EXPECT_EQ(Live(), cams->cmTopdown);
    EXPECT_LT(cams->cmFPS->priority(), cams->cmTopdown->priority());
    EXPECT_TRUE(Camera::main()->orthographic);
    // The size is worked out from the current screen's aspect, so the check holds whatever window
    // the test runs with.
    EXPECT_NEAR(Camera::main()->orthographicSize,
                PlayCameras::TopDownOrthographicSize(Screen::aspect(), 4.5f), 1e-4);
    EXPECT_LT(Camera::main()->transform().forward().y, -0.99f);
    EXPECT_NEAR(Camera::main()->transform().position().x, 0, 1e-4);  // on the centre line
}

TEST_F(SceneCameras, VrGoesFirstPersonAndNeverTopDown) {
    Scene(LevelMode::VrMode);
    // Play was pressed 0.1 s earlier, so this is still inside the one-second delay; the next wait
    // brings the total to 1.1 s.
    EXPECT_EQ(Live(), cams->cmGame);
    Seconds(1);
    EXPECT_EQ(Live(), cams->cmFPS);
    Seconds(2);
    EXPECT_EQ(Live(), cams->cmFPS);
    EXPECT_LT(cams->cmTopdown->priority(), cams->cmFPS->priority());
}

TEST_F(SceneCameras, EveryJetPackRaisesTheFlightView) {
    PlayScene& s = Scene(LevelMode::Default);
    // The pick-up goes through the score, so this covers the path from a collected jet pack to the
    // camera and the level's player mode. The second pick-up shows that leaving flight makes the
    // switch ready again.
    s.score->Collect(CollectibleType::JetPack, 0, Vec3(0));
    Seconds(0.1);
    EXPECT_EQ(Live(), cams->cmMidAir);
    EXPECT_EQ(s.level->playerMode, PlayerMode::Flying);
    s.OnFlightExit();  // what the music loop calls when the flight's last note has passed
    Seconds(0.1);
    EXPECT_EQ(Live(), cams->cmGame);
    s.score->Collect(CollectibleType::JetPack, 0, Vec3(0));
    Seconds(0.1);
    EXPECT_EQ(Live(), cams->cmMidAir);
}

TEST_F(SceneCameras, LossWinAndReviveThroughTheOutcome) {
    struct Case {
        LevelMode mode;
        VirtualCamera* PlayCameras::*onLoss;
    } cases[] = {
        {LevelMode::Default, &PlayCameras::cmFail},
        {LevelMode::Rails, &PlayCameras::cmRbFail},        // lanes: the ragdoll view
        {LevelMode::PianoTiles, &PlayCameras::cmTopdown},  // tap: pushed back, no change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        PlayScene& s = Scene(c.mode);
        // Noted before the loss because the piano mode must return to this very view, the top-down
        // one, while the other modes return to the game view.
        VirtualCamera* running = Live();
        s.LoseLevel();
        Seconds(0.5);
        EXPECT_EQ(Live(), cams->*c.onLoss);
        s.level->Resurrect();
        Seconds(0.1);
        EXPECT_EQ(Live(), c.mode == LevelMode::PianoTiles ? running : cams->cmGame);
        // Every case gets a scene of its own, and so does the win below, so no outcome or priority
        // is left over. The references taken in this round must not be used after this point.
        NewEngine();
    }
    PlayScene& s = Scene(LevelMode::Default);
    s.WinLevel();
    Seconds(0.5);
    EXPECT_EQ(Live(), cams->cmWin);
}

// Run and win share one camera here, because both fields are pointed at the side view. The win
// therefore raises the camera that is already live, and the picture does not cut away.
TEST_F(SceneCameras, TheVerticalWorldFilmsItsRunAndWinFromTheSide) {
    PlayScene& s = Scene(LevelMode::StarTrail);
    EXPECT_EQ(cams->cmGame, cams->cmVerticalControls);
    EXPECT_EQ(cams->cmWin, cams->cmVerticalControls);
    EXPECT_EQ(Live(), cams->cmVerticalControls);
    s.WinLevel();
    Seconds(0.5);
    EXPECT_EQ(Live(), cams->cmVerticalControls);
}

}  // namespace
}  // namespace zv
