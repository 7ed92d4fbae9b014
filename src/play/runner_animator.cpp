/*
 * Poses a character's bones from formulas and equips the same rig with ragdoll bodies and wings.
 * Play and CrossFade only set state names and clocks; LateUpdate advances the clocks, samples one
 * pose, or two during a fade, and writes the result to the bones. Clocks count cycles of a clip,
 * not seconds, so Sample needs no clip length. BuildRagdoll leaves its bodies kinematic, which
 * lets the animator go on moving the bones.
 */
#include "play/runner_animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/physics/physics.h"
#include "track/mid_air.h"

namespace zv {

namespace {

constexpr float kTau = 6.2831853f;

// The flag loops decides whether Sample wraps the clock or holds it at the clip's end.
struct Clip {
    const char* name;
    double seconds;  // one pass at speed 1
    bool loops;
};
// The jump clips' lengths are what the controller's speed factors (0.267, 0.533) assume.
constexpr Clip kClips[] = {
    {anim::kIdle, 2.0, true},         {anim::kRun, 0.7, true},
    {anim::kJumpStart, 0.267, false}, {anim::kJumpMidAir, 1.0, true},
    {anim::kJumpLand, 0.533, false},  {anim::kFlying, 1.2, true},
    {anim::kDances[0], 0.9, true},    {anim::kDances[1], 1.2, true},
    {anim::kDances[2], 0.8, true},
};

// The result points into the static table, so its name may be kept for good; an unknown name gives
// null.
const Clip* FindClip(std::string_view name) {
    for (const Clip& c : kClips)
        if (name == c.name)
            return &c;
    return nullptr;
}

}  // namespace

// In each pair, index 0 is the left limb and 1 the right, as Apply maps them. The defaults are the
// standing pose, so a branch of Sample sets only what differs from it.
struct RunnerAnimator::Pose {
    float thigh[2] = {0, 0}, shin[2] = {5, 5};
    float upperX[2] = {0, 0}, upperZ[2] = {-8, 8}, fore[2] = {-10, -10};
    float hipsY = 0.95f, chestX = 0, chestY = 0, spineX = 0;

    // With k at 0 the result is a, at 1 it is b. A field added to Pose must be mixed here too, or
    // it jumps to its default during every fade.
    static Pose Mix(const Pose& a, const Pose& b, float k) {
        Pose p;
        for (int i = 0; i < 2; ++i) {
            p.thigh[i] = Lerp(a.thigh[i], b.thigh[i], k);
            p.shin[i] = Lerp(a.shin[i], b.shin[i], k);
            p.upperX[i] = Lerp(a.upperX[i], b.upperX[i], k);
            p.upperZ[i] = Lerp(a.upperZ[i], b.upperZ[i], k);
            p.fore[i] = Lerp(a.fore[i], b.fore[i], k);
        }
        p.hipsY = Lerp(a.hipsY, b.hipsY, k);
        p.chestX = Lerp(a.chestX, b.chestX, k);
        p.chestY = Lerp(a.chestY, b.chestY, k);
        p.spineX = Lerp(a.spineX, b.spineX, k);
        return p;
    }
};

bool RunnerAnimator::HasState(std::string_view state) {
    return FindClip(state) != nullptr;
}

bool RunnerAnimator::Play(std::string_view state) {
    const Clip* clip = FindClip(state);
    if (!clip)
        return false;
    // Keeps the table's own string rather than the caller's view, which may not outlive the call.
    // Clearing fadeLength_ below also ends a fade that is still running.
    state_ = clip->name;
    time_ = 0;
    fadeLength_ = 0;
    return true;
}

bool RunnerAnimator::CrossFade(std::string_view state, double seconds) {
    const Clip* clip = FindClip(state);
    if (!clip)
        return false;
    if (seconds <= 0)
        return Play(state);
    // The state playing now becomes the fade's source and keeps its clock, so its motion carries
    // on. Only one source is held: a fade to a third state during a fade from a first to a second
    // blends the second and third.
    from_ = state_;
    fromTime_ = time_;
    state_ = clip->name;
    time_ = 0;
    fade_ = 0;
    fadeLength_ = seconds;
    return true;
}

RunnerAnimator::Pose RunnerAnimator::Sample(std::string_view state, double t) const {
    Pose p;
    const Clip* clip = FindClip(state);
    // A looping clip wraps, so t 2.25 gives u 0.25; a one-shot clip clamps, so t 1.4 gives u 1 and
    // the last pose holds until the state changes.
    const float u = clip && clip->loops ? float(t - std::floor(t)) : Clamp01(float(t));
    const float s = std::sin(u * kTau), c = std::cos(u * kTau);
    if (state == anim::kRun) {
        // Arms swing against the leg of their own side: at u 0.25, s is 1, the left thigh is at
        // -38 and the left upper arm at 45. Each shin bends in its own half of the cycle and rests
        // at 5 in the other, while the hips rise twice a cycle through abs(c).
        p.thigh[0] = -38 * s;
        p.thigh[1] = 38 * s;
        p.shin[0] = 40 * std::max(0.f, c) + 5;
        p.shin[1] = 40 * std::max(0.f, -c) + 5;
        p.upperX[0] = 45 * s;
        p.upperX[1] = -45 * s;
        p.fore[0] = p.fore[1] = -60;
        p.hipsY = 0.95f + 0.04f * std::abs(c);
        p.chestX = 8;
        p.chestY = 6 * s;
    } else if (state == anim::kJumpStart) {
        // Crouch, then push off with the arms thrown up.
        const float push = u < 0.5f ? 0 : (u - 0.5f) * 2;
        // Crouch peaks at u 0.5 and then gives way to push. At u 0.25 they are 0.5 and 0; at u
        // 0.75 both are 0.5, which puts the upper arms at 15 - 75 = -60.
        const float crouch = u < 0.5f ? u * 2 : 1 - push;
        p.thigh[0] = p.thigh[1] = -40 * crouch - 10 * push;
        p.shin[0] = p.shin[1] = 60 * crouch + 5;
        p.upperX[0] = p.upperX[1] = 30 * crouch - 150 * push;
        p.fore[0] = p.fore[1] = -20;
        p.hipsY = 0.95f - 0.2f * crouch;
        p.chestX = 20 * crouch;
    } else if (state == anim::kJumpMidAir) {
        p.thigh[0] = -60 + 6 * s;
        p.thigh[1] = -20 - 6 * s;
        p.shin[0] = 70;
        p.shin[1] = 40;
        p.upperX[0] = p.upperX[1] = -140 + 8 * s;
        p.upperZ[0] = -25;
        p.upperZ[1] = 25;
        p.fore[0] = p.fore[1] = -15;
        p.chestX = -5;
    } else if (state == anim::kJumpLand) {
        // Touch down with bent knees and come back up.
        const float bend = std::sin(u * 3.1415927f);
        // The half sine makes bend about 0 at both ends and 1 at u 0.5, so the legs finish in the
        // standing pose. The arms go from -40 to 0.
        p.thigh[0] = p.thigh[1] = -45 * bend;
        p.shin[0] = p.shin[1] = 70 * bend + 5;
        p.upperX[0] = p.upperX[1] = -40 * (1 - u) + 20 * bend;
        p.fore[0] = p.fore[1] = -30;
        p.hipsY = 0.95f - 0.22f * bend;
        p.chestX = 25 * bend;
    } else if (state == anim::kFlying) {
        p.thigh[0] = p.thigh[1] = 25 + 5 * s;
        p.shin[0] = p.shin[1] = 30;
        p.upperZ[0] = -85 + 10 * s;
        p.upperZ[1] = 85 - 10 * s;
        p.fore[0] = p.fore[1] = -5;
        p.chestX = 35;
        p.spineX = 10;
    } else if (state == anim::kDances[0]) {
        p.thigh[0] = -30 * std::max(0.f, s);
        p.thigh[1] = -30 * std::max(0.f, -s);
        p.shin[0] = p.shin[1] = 30 + 20 * std::abs(s);
        p.upperX[0] = -60 - 40 * s;
        p.upperX[1] = -60 + 40 * s;
        p.hipsY = 0.9f + 0.05f * c;
        p.chestY = 20 * s;
    } else if (state == anim::kDances[1]) {
        const float step = s > 0 ? 1.f : -1.f;  // the robotic dance holds each pose
        p.upperX[0] = -90;
        // The comparisons count as 0 or 1. In the first half of the cycle both upper arms are at
        // -90; in the second the right one drops to 0 and the left swings out to -70.
        p.upperX[1] = -90 * (step > 0);
        p.upperZ[0] = -10 - 60 * (step < 0);
        p.fore[0] = -90 * (step > 0);
        p.fore[1] = -90;
        p.chestY = 25 * step;
        p.shin[0] = p.shin[1] = 15;
    } else if (state == anim::kDances[2]) {
        p.thigh[0] = p.thigh[1] = -20;
        p.shin[0] = p.shin[1] = 40;
        p.hipsY = 0.88f + 0.03f * c;
        p.chestY = 35 * s;
        p.upperX[0] = -50 + 20 * s;
        p.upperX[1] = -50 - 20 * s;
        p.fore[0] = p.fore[1] = -70;
    } else {  // Idle: breathing
        // Also the result for a name that no branch above handles.
        p.hipsY = 0.95f + 0.01f * s;
        p.chestX = 2 * s;
        p.upperZ[0] = -8 - 2 * s;
        p.upperZ[1] = 8 + 2 * s;
    }
    return p;
}

// Missing bones are skipped one by one, so a partial rig works, but without a root nothing is
// written. Rotations are set, not added, so they replace whatever else turned these bones earlier
// in the frame.
void RunnerAnimator::Apply(const Pose& p) const {
    if (!rig.root)
        return;
    Transform* thigh[2] = {rig.leftThigh, rig.rightThigh};
    Transform* shin[2] = {rig.leftShin, rig.rightShin};
    Transform* upper[2] = {rig.leftUpperArm, rig.rightUpperArm};
    Transform* fore[2] = {rig.leftForeArm, rig.rightForeArm};
    for (int i = 0; i < 2; ++i) {
        if (thigh[i])
            thigh[i]->localRotation = Euler(p.thigh[i], 0, 0);
        if (shin[i])
            shin[i]->localRotation = Euler(p.shin[i], 0, 0);
        if (upper[i])
            upper[i]->localRotation = Euler(p.upperX[i], 0, p.upperZ[i]);
        if (fore[i])
            fore[i]->localRotation = Euler(p.fore[i], 0, 0);
    }
    if (rig.spine) {
        rig.spine->localPosition = Vec3(0, p.hipsY, 0);
        rig.spine->localRotation = Euler(p.spineX, 0, 0);
    }
    if (rig.chest)
        rig.chest->localRotation = Euler(p.chestX, p.chestY, 0);
}

void RunnerAnimator::LateUpdate() {
    const double dt = engine().time().deltaTime * speed;
    const Clip* clip = FindClip(state_);
    // Dividing by the clip's length turns seconds into cycles: 0.07 s of the 0.7 s run at speed 1
    // adds 0.1.
    time_ += dt / (clip ? clip->seconds : 1.0);
    Pose pose = Sample(state_, time_);
    if (fadeLength_ > 0) {
        // Fades run on plain frame time, without speed, so a cross-fade lasts the seconds asked
        // for however fast the clips play.
        fade_ += engine().time().deltaTime;
        const Clip* old = FindClip(from_);
        fromTime_ += dt / (old ? old->seconds : 1.0);
        const float k = float(std::min(1.0, fade_ / fadeLength_));
        pose = Pose::Mix(Sample(from_, fromTime_), pose, k);
        // Once the new pose has full weight the fade is dropped, and later frames sample one clip.
        if (k >= 1)
            fadeLength_ = 0;
    }
    Apply(pose);
}

// --- the ragdoll

namespace {

// Gives a bone its collider and body, and a joint when the parent bone already has a body. The
// part stays unjointed if the parent is null or comes later, so parents must be added first.
void AddPart(Transform* bone, Vec3 center, Vec3 size, float mass, Transform* parentBone) {
    if (!bone)
        return;
    GameObject& o = bone->gameObject();
    auto& box = o.AddComponent<BoxCollider>();
    box.center = center;
    box.size = size;
    auto& body = o.AddComponent<Rigidbody>();
    body.SetMass(mass);
    body.SetKinematic(true);
    body.SetDrag(0.05f, 0.5f);
    if (parentBone) {
        if (Rigidbody* parent = parentBone->gameObject().GetComponent<Rigidbody>()) {
            auto& joint = o.AddComponent<Joint>(Joint::Type::Ball, parent);
            joint.anchor = Vec3(0);
        }
    }
}

}  // namespace

// Runs from the spine outwards because AddPart looks up the parent's body. Limb boxes are centred
// below their bone's origin to cover its length: the upper arm, 0.28 long and centred at -0.14,
// spans 0 to -0.28.
void BuildRagdoll(const CharacterRig& r) {
    AddPart(r.spine, {0, 0.02f, 0}, {0.38f, 0.22f, 0.24f}, 3, nullptr);
    AddPart(r.chest, {0, 0.1f, 0}, {0.44f, 0.32f, 0.26f}, 3, r.spine);
    AddPart(r.head, {0, 0.14f, 0}, Vec3(0.32f), 1, r.chest);
    AddPart(r.leftUpperArm, {0, -0.14f, 0}, {0.12f, 0.28f, 0.12f}, 0.6f, r.chest);
    AddPart(r.rightUpperArm, {0, -0.14f, 0}, {0.12f, 0.28f, 0.12f}, 0.6f, r.chest);
    AddPart(r.leftForeArm, {0, -0.13f, 0}, {0.11f, 0.26f, 0.11f}, 0.4f, r.leftUpperArm);
    AddPart(r.rightForeArm, {0, -0.13f, 0}, {0.11f, 0.26f, 0.11f}, 0.4f, r.rightUpperArm);
    AddPart(r.leftThigh, {0, -0.22f, 0}, {0.15f, 0.42f, 0.15f}, 1.2f, r.spine);
    AddPart(r.rightThigh, {0, -0.22f, 0}, {0.15f, 0.42f, 0.15f}, 1.2f, r.spine);
    AddPart(r.leftShin, {0, -0.2f, 0}, {0.13f, 0.4f, 0.13f}, 0.8f, r.leftThigh);
    AddPart(r.rightShin, {0, -0.2f, 0}, {0.13f, 0.4f, 0.13f}, 0.8f, r.rightThigh);
}

GameObject& BuildDefaultWings(Engine& engine, Transform* parent) {
    GameObject& wings = engine.CreateObject("Wings", parent);
    auto feather = MakeMaterial("Wing", Color::FromHex("#F4F8FF"));
    feather->emission = Color::FromHex("#9FD8FF");
    feather->emissionStrength = 0.4f;
    auto mesh = Mesh::RoundedBox(Vec3(1), 0.4f, 2);
    auto& flap = wings.AddComponent<WingController>();
    // Each wing is an empty pivot near the body with the blade offset outwards beneath it, and the
    // controller gets the pivots. The factor side mirrors offsets and tilt: the left blade sits at
    // x -0.45, tilted -15. Both blades share one mesh and one material.
    for (int side : {-1, 1}) {
        GameObject& w = engine.CreateObject(side < 0 ? "Wing.L" : "Wing.R", &wings.transform());
        w.transform().localPosition = Vec3(0.08f * float(side), 0.25f, -0.15f);
        GameObject& blade = engine.CreateObject("Blade", &w.transform());
        blade.transform().localPosition = Vec3(0.45f * float(side), 0.1f, 0);
        blade.transform().localScale = Vec3(0.85f, 0.32f, 0.05f);
        blade.transform().localRotation = Euler(0, 0, 15.f * float(side));
        blade.AddComponent<MeshRenderer>(mesh, feather);
        (side < 0 ? flap.wingLeft : flap.wingRight) = &w;
    }
    return wings;
}

}  // namespace zv
