// The play scene's cameras on the camera rig. The game never moves a camera: it picks the
// targets once at start-up and changes views by raising one camera's priority just above
// another's. Also the first-person and top-down views, the flight camera, the slow-motion
// ramp after a revive, the axis lock and the swinging spotlight.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/camera/virtual_camera.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "platform/tween/tween.h"
#include "track/control_type.h"

namespace zv {

class LevelController;

class PlayCameras : public Component {
  public:
    VirtualCamera* cmStart = nullptr;
    VirtualCamera* cmCharacterSelection = nullptr;
    VirtualCamera* cmGame = nullptr;
    VirtualCamera* cmMidAir = nullptr;
    VirtualCamera* cmFPS = nullptr;
    VirtualCamera* cmTopdown = nullptr;
    VirtualCamera* cmFail = nullptr;
    VirtualCamera* cmRbFail = nullptr;
    VirtualCamera* cmWin = nullptr;
    VirtualCamera* cmVerticalControls = nullptr;

    // The level whose mode and player mode these follow; null: LevelController::instance.
    LevelController* level = nullptr;
    // The floating diamond-change canvas, carried above the character.
    Transform* diamondChangeCanvas = nullptr;
    // The piano line shown and the parent of the line guides in the top-down view.
    GameObject* pianoLine = nullptr;
    Transform* projection = nullptr;
    Prefab lineGuideTemplate;
    // Whether the song plays yet, and marking the game as started (the outcome flags).
    std::function<bool()> songPlaying;
    std::function<void()> markGameStarted;

    static constexpr const char* kFpsBone = "spine.006_end";
    static constexpr const char* kCatFpsBone = "Spine2";
    static constexpr float kIntroOrbit = 5;
    static constexpr double kIntroOrbitSeconds = 10;

    // `camera`'s priority becomes one above the highest of `others` (null ones skipped).
    static void Raise(VirtualCamera* camera, std::initializer_list<const VirtualCamera*> others);
    // The orthographic size that fits the piano track's width with a small margin. A screen
    // wider than a tall phone's (9:16) frames the track as that phone would, a column in the
    // middle: filling a landscape window's width would leave under three units of track ahead.
    static constexpr float kTallestPortraitAspect = 9.f / 16;
    static float TopDownOrthographicSize(float screenAspect, float playableWidth);

    // Start-up: what each camera follows and looks at. `spine` is the ragdoll's hips; the
    // first-person bone is looked up by name under `character` (or the scene).
    void UpdateCameraTargets(Transform& character, Transform* spine, bool catMode);
    // The start camera's slow orbit before play.
    tween::Tween StartIntroOrbit();

    // The moments the live camera changes.
    void OnPlay();
    Routine SwitchToFPS();
    Routine SwitchToTopDown();
    // Play's choice of view for the level's mode.
    void ApplyViewMode();
    void SwitchToFlyingMode();
    void OnFlightExit();
    void OnLose(ControlType control, bool ragdollFall);
    void OnWin();
    void OnRevive() { OnPlay(); }

    // Engine time scale from `initial` back to 1, multiplied by `increment` every 0.2 s of
    // real time.
    Routine FromSlowMoToRealtime(float increment, float initialTimeScale);
    static constexpr double kSlowMoStepSeconds = 0.2;

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    LevelController* Level() const;
};

// Replaces locked axes of a camera's body position with fixed coordinates.
class LockCamera : public CameraExtension {
  public:
    bool m_lockX = false, m_lockY = false, m_lockZ = false;
    float m_XPosition = 10, m_YPosition = 10, m_ZPosition = 10;

    void PostPipelineStage(VirtualCamera& camera, Stage stage, CameraPose& pose,
                           float deltaTime) override;
};

// Swings an object between its rotation and `endRotation` forever.
class SpotlightAnimationController : public Component {
  public:
    Vec3 startRotation{0};
    Vec3 endRotation{0};
    double animationDuration = 3;

  protected:
    void Start() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    tween::Tween loop_;
};

}  // namespace zv
