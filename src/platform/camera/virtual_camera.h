// The camera rig: virtual cameras that each compute a pose (follow a target at an offset
// with damping, orbit it horizontally, look at a target, own lens), and a brain on the
// main camera that makes the highest-priority one live and blends the main camera's
// pose from the old live camera to the new one over a set time with an ease.
#pragma once
#include <functional>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/tween/ease.h"

namespace zv {

struct CameraPose {
    Vec3 position{0};
    Quat rotation = IdentityQuat();
    float fieldOfView = 60.f;
    bool orthographic = false;
    float orthographicSize = 5.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;

    // Position and lens lerp, rotation slerps; the projection kind switches halfway.
    static CameraPose Lerp(const CameraPose& a, const CameraPose& b, float t);
    bool operator==(const CameraPose&) const = default;
};

class VirtualCamera;

// Adjusts a virtual camera's pose after a stage of its pipeline (for instance locking an
// axis of the body position). Put it on the virtual camera's object.
class CameraExtension : public Component {
  public:
    enum class Stage { Body, Aim, Finalize };
    virtual void PostPipelineStage(VirtualCamera& camera, Stage stage, CameraPose& pose,
                                   float deltaTime) = 0;

  protected:
    bool wantsUpdate() const override { return false; }
};

class VirtualCamera : public Component {
  public:
    // --- body: with a follow target the camera sits at target + offset, the offset turned
    // by orbitValue degrees about world up; without one it stays where its transform is.
    Transform* follow = nullptr;
    Vec3 followOffset{0, 2, -6};
    float orbitValue = 0;   // degrees
    Vec3 damping{1, 1, 1};  // seconds to close most of a gap, per world axis; 0 snaps
    // --- aim: turns to face lookAt (+ offset); without one it keeps its rotation.
    Transform* lookAt = nullptr;
    Vec3 lookAtOffset{0};
    float aimDamping = 0;  // seconds, 0 snaps
    // --- lens
    float fieldOfView = 60.f;
    bool orthographic = false;
    float orthographicSize = 5.f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    // Blend used when this camera goes live; negative uses the brain's default.
    float blendTime = -1;
    Ease blendEase = Ease::InOutSine;

    ~VirtualCamera() override;

    int priority() const { return priority_; }
    // Setting a priority counts as raising the camera: among equal priorities the one
    // set last is live.
    void SetPriority(int priority);
    uint64_t raiseOrder() const { return raised_; }

    // The pose computed in the last rig update (its transform follows it too).
    const CameraPose& state() const { return state_; }
    bool isLive() const;
    // The next update places the camera without damping.
    void PreviousStateIsInvalid() { valid_ = false; }
    // Computes this frame's pose; the brain calls it.
    void UpdateState(float deltaTime);

    // Enabled virtual cameras of the current engine.
    static std::vector<VirtualCamera*> All();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    static std::vector<VirtualCamera*>& registry();
    void RunExtensions(CameraExtension::Stage stage, CameraPose& pose, float dt);
    int priority_ = 10;
    uint64_t raised_ = 0;
    CameraPose state_;
    bool valid_ = false;
};

// On the main camera's object: picks the live virtual camera once every late update has
// run (so it frames where its targets are this frame), blends and writes the pose and lens
// into the Camera.
class CameraBrain : public Component {
  public:
    float defaultBlendTime = 2.f;
    Ease defaultBlendEase = Ease::InOutSine;
    bool unscaledTime = false;
    struct CustomBlend {
        const VirtualCamera* from = nullptr;  // null: any
        const VirtualCamera* to = nullptr;    // null: any
        float time = 0;
        Ease ease = Ease::InOutSine;
    };
    std::vector<CustomBlend> customBlends;

    VirtualCamera* liveCamera() const;
    bool isBlending() const { return blending_; }
    float blendProgress() const;  // 0..1, 1 when not blending
    const CameraPose& output() const { return output_; }
    // Raised when the live camera changes (from may be null).
    Event<VirtualCamera*, VirtualCamera*> onCameraActivated;

    // Runs the rig now (normally after each frame's late updates).
    void ManualUpdate(float deltaTime);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    void BlendFor(const VirtualCamera* from, const VirtualCamera* to, float& time,
                  Ease& ease) const;
    Subscription afterLateUpdate_;
    VirtualCamera* live_ = nullptr;
    std::weak_ptr<int> liveAlive_;
    bool hasOutput_ = false;
    CameraPose output_;
    // The blend's source: the previous live camera while it exists, else a snapshot.
    bool blending_ = false;
    VirtualCamera* from_ = nullptr;
    std::weak_ptr<int> fromAlive_;
    CameraPose fromSnapshot_;
    float blendTime_ = 0, blendElapsed_ = 0;
    Ease blendEase_ = Ease::InOutSine;
};

}  // namespace zv
