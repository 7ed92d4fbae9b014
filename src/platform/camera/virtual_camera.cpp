/*
 * Computes a pose for each enabled virtual camera and drives the main camera from the winning one.
 * Each frame the brain's subscription calls ManualUpdate(), which updates the cameras, picks the
 * highest priority, starts a blend or a cut if the winner changed, and writes the result to its
 * own transform and Camera. A virtual camera builds its pose in the order body, aim, lens, with
 * extensions run after each stage. The cameras reach the brain through a static registry, and
 * lifetime tokens guard the raw pointers the brain keeps between frames.
 */
#include "platform/camera/virtual_camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace zv {
namespace {
// A damped value closes all but 1% of its gap in `damping` seconds.
constexpr float kDampLn = 4.605170f;  // ln(100)

// Gives the share of the remaining gap to close in this step. With damping 1 and dt 1/60 it is
// about 0.074. Being exponential, two half steps leave the same gap as one full step, so the
// motion does not depend on frame rate. Zero damping snaps even when dt is 0.
float DampFactor(float damping, float dt) {
    if (damping <= 0 || dt <= 0)
        return damping <= 0 ? 1.f : 0.f;
    return 1.f - std::exp(-kDampLn * dt / damping);
}

// Shared by all virtual cameras and only ever counted up, so no two raises compare equal.
uint64_t g_raiseCounter = 0;
}  // namespace

CameraPose CameraPose::Lerp(const CameraPose& a, const CameraPose& b, float t) {
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    CameraPose p;
    p.position = a.position + (b.position - a.position) * t;
    p.rotation = glm::slerp(a.rotation, b.rotation, t);
    p.fieldOfView = zv::Lerp(a.fieldOfView, b.fieldOfView, t);
    p.orthographicSize = zv::Lerp(a.orthographicSize, b.orthographicSize, t);
    p.orthographic = t < 0.5f ? a.orthographic : b.orthographic;
    p.nearClipPlane = zv::Lerp(a.nearClipPlane, b.nearClipPlane, t);
    p.farClipPlane = zv::Lerp(a.farClipPlane, b.farClipPlane, t);
    return p;
}

// ---------------------------------------------------------------- virtual camera

std::vector<VirtualCamera*>& VirtualCamera::registry() {
    static std::vector<VirtualCamera*> cams;
    return cams;
}

VirtualCamera::~VirtualCamera() {
    std::erase(registry(), this);
}

void VirtualCamera::OnEnable() {
    registry().push_back(this);
    raised_ = ++g_raiseCounter;
    // The stored pose may be stale after a disabled spell, so the first update snaps instead of
    // gliding from it.
    valid_ = false;
}

void VirtualCamera::OnDisable() {
    std::erase(registry(), this);
}

void VirtualCamera::SetPriority(int priority) {
    priority_ = priority;
    raised_ = ++g_raiseCounter;
}

// Returns a fresh list, so cameras enabled or disabled while the brain walks it alter the registry
// and not the list.
std::vector<VirtualCamera*> VirtualCamera::All() {
    std::vector<VirtualCamera*> out;
    Engine* e = Engine::Current();
    for (VirtualCamera* c : registry())
        if (&c->engine() == e && c->isActiveAndEnabled())
            out.push_back(c);
    return out;
}

bool VirtualCamera::isLive() const {
    if (Camera* main = Camera::main())
        if (auto* brain = main->gameObject().GetComponent<CameraBrain>())
            return brain->liveCamera() == this;
    return false;
}

void VirtualCamera::RunExtensions(CameraExtension::Stage stage, CameraPose& pose, float dt) {
    for (auto& c : gameObject().components())
        if (auto* ext = ComponentCast<CameraExtension>(c.get());
            ext && ext->enabled() && !ext->destroyed())
            ext->PostPipelineStage(*this, stage, pose, dt);
}

void VirtualCamera::UpdateState(float dt) {
    Transform& t = transform();
    // Starts from the last final pose, extension changes included, because damping continues from
    // there.
    CameraPose pose = state_;
    const Vec3 up(0, 1, 0);

    Vec3 desired = t.position();
    if (follow) {
        Quat orbit = glm::angleAxis(glm::radians(orbitValue), up);
        desired = follow->position() + orbit * followOffset;
    }
    // Without a follow target the transform itself is the goal, so nothing is damped.
    if (!valid_ || !follow) {
        pose.position = desired;
    } else {
        for (int i = 0; i < 3; ++i)
            pose.position[i] += (desired[i] - pose.position[i]) * DampFactor(damping[i], dt);
    }
    RunExtensions(CameraExtension::Stage::Body, pose, dt);

    Quat aim = t.rotation();
    if (lookAt) {
        Vec3 dir = lookAt->position() + lookAtOffset - pose.position;
        float len = glm::length(dir);
        // A target at the camera's own position gives no direction; the aim then stays at the
        // transform's rotation.
        if (len > 1e-6f) {
            dir /= len;
            // Looking almost straight up or down, within about 0.8 degrees, makes world up
            // parallel to the view and useless for fixing roll, so +z stands in.
            Vec3 u = std::abs(glm::dot(dir, up)) > 0.9999f ? Vec3(0, 0, 1) : up;
            aim = glm::quatLookAtLH(dir, u);
        }
        if (valid_ && aimDamping > 0)
            aim = glm::slerp(state_.rotation, aim, DampFactor(aimDamping, dt));
    }
    pose.rotation = aim;
    RunExtensions(CameraExtension::Stage::Aim, pose, dt);

    // The lens is copied in after the first two stages, so an extension's lens change survives
    // only if made in Finalize.
    pose.fieldOfView = fieldOfView;
    pose.orthographic = orthographic;
    pose.orthographicSize = orthographicSize;
    pose.nearClipPlane = nearClipPlane;
    pose.farClipPlane = farClipPlane;
    RunExtensions(CameraExtension::Stage::Finalize, pose, dt);

    state_ = pose;
    valid_ = true;
    t.SetPosition(pose.position);
    t.SetRotation(pose.rotation);
}

// ---------------------------------------------------------------- brain

VirtualCamera* CameraBrain::liveCamera() const {
    return live_ && !liveAlive_.expired() ? live_ : nullptr;
}

float CameraBrain::blendProgress() const {
    if (!blending_ || blendTime_ <= 0)
        return 1.f;
    return std::clamp(blendElapsed_ / blendTime_, 0.f, 1.f);
}

void CameraBrain::BlendFor(const VirtualCamera* from, const VirtualCamera* to, float& time,
                           Ease& ease) const {
    // The most specific custom blend wins: both ends named, then one, then the camera's own.
    int best = -1;
    for (auto& b : customBlends) {
        if ((b.from && b.from != from) || (b.to && b.to != to))
            continue;
        // Naming from scores 2 and naming to scores 1, so a from-only entry beats a to-only one.
        // An entry with neither scores 0 and still overrides the camera's own blend. On a tie the
        // earlier entry stays.
        int score = (b.from ? 2 : 0) + (b.to ? 1 : 0);
        if (score > best) {
            best = score;
            time = b.time;
            ease = b.ease;
        }
    }
    if (best >= 0)
        return;
    if (to && to->blendTime >= 0) {
        time = to->blendTime;
        ease = to->blendEase;
        return;
    }
    time = defaultBlendTime;
    ease = defaultBlendEase;
}

void CameraBrain::OnEnable() {
    // The callback captures this, so OnDisable() must reset the subscription.
    afterLateUpdate_ = engine().afterLateUpdate.Subscribe([this] {
        const Time& t = engine().time();
        ManualUpdate(float(unscaledTime ? t.unscaledDeltaTime : t.deltaTime));
    });
}

void CameraBrain::OnDisable() {
    afterLateUpdate_.Reset();
}

void CameraBrain::ManualUpdate(float dt) {
    std::vector<VirtualCamera*> cams = VirtualCamera::All();
    // Cameras that are not live are updated too, so a newly chosen one already has a current pose
    // to blend towards.
    for (VirtualCamera* c : cams)
        c->UpdateState(dt);

    VirtualCamera* best = nullptr;
    for (VirtualCamera* c : cams)
        if (!best || c->priority() > best->priority() ||
            (c->priority() == best->priority() && c->raiseOrder() > best->raiseOrder()))
            best = c;

    VirtualCamera* prev = liveCamera();
    if (best != prev) {
        float time = 0;
        Ease ease = defaultBlendEase;
        // Before the first output there is no view to blend from, so time stays 0 and the first
        // camera cuts in.
        if (best && hasOutput_)
            BlendFor(prev, best, time, ease);
        if (best && hasOutput_ && time > 0) {
            // Mid-blend, the new blend starts from where the view is now.
            if (blending_ || !prev) {
                // A null from_ makes the blend use the frozen snapshot. This also serves when the
                // previous live camera has been destroyed.
                from_ = nullptr;
                fromSnapshot_ = output_;
            } else {
                from_ = prev;
                fromAlive_ = prev->lifetime();
                fromSnapshot_ = prev->state();
            }
            blending_ = true;
            blendTime_ = time;
            blendElapsed_ = 0;
            blendEase_ = ease;
        } else {
            blending_ = false;
        }
        live_ = best;
        liveAlive_ = best ? best->lifetime() : std::weak_ptr<int>();
        // live_ is already switched here, so a handler sees the new camera as live, while output()
        // still holds the previous frame's pose.
        onCameraActivated.Invoke(prev, best);
    }
    // With no camera left, the main camera keeps its last pose and lens.
    if (!best)
        return;

    const CameraPose& target = best->state();
    if (blending_) {
        blendElapsed_ += dt;
        // The tolerance keeps rounding in the summed steps from costing an extra frame. A 2 second
        // blend at dt 0.5 shows 0.25, 0.5 and 0.75 of its time, then the target itself.
        if (blendElapsed_ >= blendTime_ - 1e-6f) {
            blending_ = false;
            output_ = target;
        } else {
            // A surviving source is followed as it moves, and its pose is saved each frame so the
            // blend can carry on from there if it is destroyed midway.
            CameraPose from = from_ && !fromAlive_.expired() ? from_->state() : fromSnapshot_;
            if (from_ && !fromAlive_.expired())
                fromSnapshot_ = from;
            output_ =
                CameraPose::Lerp(from, target, EaseValue(blendEase_, blendElapsed_ / blendTime_));
        }
    } else {
        output_ = target;
    }
    hasOutput_ = true;

    transform().SetPosition(output_.position);
    transform().SetRotation(output_.rotation);
    if (auto* cam = gameObject().GetComponent<Camera>()) {
        cam->fieldOfView = output_.fieldOfView;
        cam->orthographic = output_.orthographic;
        cam->orthographicSize = output_.orthographicSize;
        cam->nearClipPlane = output_.nearClipPlane;
        cam->farClipPlane = output_.farClipPlane;
    }
}

}  // namespace zv
