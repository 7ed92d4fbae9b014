/*
 * Moves the play scene from view to view by giving one virtual camera a priority just above those
 * it must beat, leaving the blend to the camera brain. UpdateCameraTargets hands out follow and
 * look-at targets at start-up; after that the play, flight, loss, win and revive methods all go
 * through Raise. The view mode, flight state and lane width come from the level set here or,
 * without one, the global instance. The end of the code holds the axis lock that pins the rig's
 * cameras and an endless spotlight swing.
 */
#include "play/cameras.h"

#include <algorithm>
#include <climits>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "play/level_controller.h"

namespace zv {

LevelController* PlayCameras::Level() const {
    return level ? level : LevelController::instance;
}

// With the rig's values, OnPlay takes the highest of 10, 20 and 10 and sets the running view to
// 21; a flight then gets 22 and its exit 23. A camera left out of `others` may still outrank the
// result. If every other one is null, the priority stays as it was.
void PlayCameras::Raise(VirtualCamera* camera, std::initializer_list<const VirtualCamera*> others) {
    if (!camera)
        return;
    int highest = INT_MIN;
    for (const VirtualCamera* o : others)
        if (o)
            highest = std::max(highest, o->priority());
    if (highest != INT_MIN)
        camera->SetPriority(highest + 1);
}

// Half the width divided by the aspect gives half the height that shows it. A 4.5 unit track at
// 9:16 needs 4.5 * 0.5 / 0.5625 = 4, plus the margin: 4.1. Landscape is capped to the same 4.1,
// while a narrower 0.5 gives 4.6.
float PlayCameras::TopDownOrthographicSize(float screenAspect, float playableWidth) {
    const float aspect = std::min(screenAspect, kTallestPortraitAspect);
    return (1 / aspect) * playableWidth * 0.5f + 0.1f;
}

void PlayCameras::UpdateCameraTargets(Transform& character, Transform* spine, bool catMode) {
    if (diamondChangeCanvas) {
        diamondChangeCanvas->SetParent(&character);
        diamondChangeCanvas->localPosition = Vec3(0, 2.5f, 0);
    }
    if (cmGame)
        cmGame->SetEnabled(false);
    for (VirtualCamera* c : {cmWin, cmGame, cmStart, cmMidAir, cmCharacterSelection})
        if (c) {
            c->follow = &character;
            c->lookAt = &character;
        }
    // The loss views track the falling ragdoll, not the root left behind.
    Transform* body = spine ? spine : &character;
    for (VirtualCamera* c : {cmFail, cmRbFail})
        if (c) {
            c->follow = body;
            c->lookAt = body;
        }
    // The top-down view rides along the track; its own lock keeps it on the centre line.
    if (cmTopdown)
        cmTopdown->follow = &character;
    if (cmVerticalControls) {
        cmVerticalControls->follow = &character;
        cmVerticalControls->lookAt = &character;
    }
    if (cmGame)
        cmGame->SetEnabled(true);
    if (cmFPS) {
        cmFPS->lookAt = &character;
        GameObject* bone = engine().Find(catMode ? kCatFpsBone : kFpsBone);
        if (bone) {
            cmFPS->follow = &bone->transform();
        } else {
            // Without the bone the view still works from the character's root.
            cmFPS->follow = &character;
            log::Error("Couldn't find spine for fps");
        }
    }
}

tween::Tween PlayCameras::StartIntroOrbit() {
    if (!cmStart)
        return {};
    VirtualCamera* c = cmStart;
    // The end is relative to the current orbit: the rig's -25 turns to -20.
    return tween::To([c] { return c->orbitValue; }, [c](float v) { c->orbitValue = v; },
                     c->orbitValue + kIntroOrbit, kIntroOrbitSeconds)
        .SetLink(*c);
}

void PlayCameras::OnPlay() {
    // A revive comes this way too, so both loss views are in the list: with cmFail at 22 the
    // running view goes to 23.
    Raise(cmGame, {cmFail, cmStart, cmRbFail});
}

void PlayCameras::ApplyViewMode() {
    LevelController* l = Level();
    if (!l)
        return;
    if (l->VrMode())
        StartRoutine(SwitchToFPS());
    else if (l->PianoTiles())
        StartRoutine(SwitchToTopDown());
}

Routine PlayCameras::SwitchToFPS() {
    co_await WaitSeconds{1};
    // The priority is worked out after the wait, so it beats whatever cmGame holds by then.
    Raise(cmFPS, {cmGame});
}

Routine PlayCameras::SwitchToTopDown() {
    const bool playing = songPlaying && songPlaying();
    if (!playing) {
        if (pianoLine)
            pianoLine->SetActive(true);
        if (projection && lineGuideTemplate) {
            LevelController* l = Level();
            const float width = l ? l->tuning.width : 1;
            for (int i = 0; i < 5; ++i) {
                GameObject& g = lineGuideTemplate(engine(), projection);
                // Five guides centred on the track: with a width of 1 they stand at x = -1.985,
                // -0.985, 0.015, 1.015 and 2.015.
                g.transform().localPosition = Vec3(float(i - 2) * width + 0.015f, 0.01f, -10);
                g.transform().localRotation = IdentityQuat();
            }
        }
    }
    Raise(cmTopdown, {cmGame});
    // As long as the rig's blend into this view, so the game is marked as started once the camera
    // has arrived.
    co_await WaitSeconds{0.5};
    if (markGameStarted)
        markGameStarted();
}

void PlayCameras::SwitchToFlyingMode() {
    Raise(cmMidAir, {cmGame});
    if (LevelController* l = Level())
        l->playerMode = PlayerMode::Flying;
    log::Info("FLYING_MODE enter");
}

void PlayCameras::OnFlightExit() {
    LevelController* l = Level();
    // Only a real flight may bring the running view back; otherwise a stray exit could raise it
    // over another view.
    if (!l || l->playerMode != PlayerMode::Flying)
        return;
    Raise(cmGame, {cmMidAir});
    l->playerMode = PlayerMode::Default;
}

void PlayCameras::OnLose(ControlType control, bool ragdollFall) {
    // Tap and vertical levels push the character back instead of dropping it.
    if (control == ControlType::Tap || control == ControlType::Vertical || !ragdollFall)
        return;
    Raise(control == ControlType::Swipe ? cmRbFail : cmFail, {cmGame});
}

void PlayCameras::OnWin() {
    Raise(cmWin, {cmGame});
}

Routine PlayCameras::FromSlowMoToRealtime(float increment, float initialTimeScale) {
    Engine& e = engine();
    e.SetTimeScale(initialTimeScale);
    // A factor of 1 or less would never get back to real time.
    if (increment <= 1) {
        e.SetTimeScale(1);
        co_return;
    }
    // From 0.3 with a factor of 1.5 the scale goes 0.45, 0.675, 1.0125 and is then set to exactly
    // 1. The waits are in real time, since scaled ones would stretch with the slow motion.
    while (e.time().timeScale < 1) {
        co_await WaitRealSeconds{kSlowMoStepSeconds};
        e.SetTimeScale(e.time().timeScale * increment);
    }
    e.SetTimeScale(1);
}

// ---------------------------------------------------------------- axis lock

void LockCamera::PostPipelineStage(VirtualCamera&, Stage stage, CameraPose& pose, float) {
    // By this stage follow offset and damping have given a position, and the fixed coordinate
    // overrides both on its axis.
    if (stage != Stage::Body)
        return;
    if (m_lockX)
        pose.position.x = m_XPosition;
    if (m_lockY)
        pose.position.y = m_YPosition;
    if (m_lockZ)
        pose.position.z = m_ZPosition;
}

// ---------------------------------------------------------------- spotlight

void SpotlightAnimationController::Start() {
    // One leg takes animationDuration, so the default of 3 seconds makes a full swing of 6.
    loop_ = tween::LocalRotate(transform(), endRotation, animationDuration)
                .SetEase(Ease::InOutQuad)
                .SetLoops(-1, LoopType::Yoyo)
                .SetLink(*this);
}

void SpotlightAnimationController::OnDestroy() {
    loop_.Kill();
}

}  // namespace zv
