/*
 * Builds a runner figure out of nested bone objects with primitive meshes attached, and poses it
 * procedurally. BuildRunnerCharacter() creates the hierarchy from the hips outwards, records the
 * joints to be animated in the rig, and finishes by applying the standing pose. PoseRunner() then
 * overwrites joint rotations and the hip height from a phase and an amount, keeping no state
 * between calls. The rig holds plain pointers to objects created through the engine, so it is
 * usable only while those objects exist.
 */
#include "platform/engine/character.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace zv {
namespace {

// Keeps the shared meshes and a reference to the rig being filled, so the rig has to outlive it.
struct Builder {
    Engine& engine;
    CharacterRig& rig;
    std::shared_ptr<Mesh> limbMesh = Mesh::RoundedBox(Vec3(1), 0.35f, 3);
    std::shared_ptr<Mesh> bodyMesh = Mesh::RoundedBox(Vec3(1), 0.25f, 3);

    Transform& Bone(const std::string& name, Transform& parent, Vec3 at) {
        GameObject& o = engine.CreateObject(name, &parent);
        o.transform().localPosition = at;
        return o.transform();
    }
    // The mesh gets its own child object because size is applied as scale; on the bone itself it
    // would stretch every bone below. Each renderer is also collected in the rig.
    void Part(Transform& bone, const std::shared_ptr<Mesh>& mesh, const MaterialPtr& mat,
              Vec3 center, Vec3 size) {
        GameObject& o = engine.CreateObject(bone.gameObject().name + " mesh", &bone);
        o.transform().localPosition = center;
        o.transform().localScale = size;
        rig.renderers.push_back(&o.AddComponent<MeshRenderer>(mesh, mat));
    }
};

}  // namespace

CharacterRig BuildRunnerCharacter(Engine& engine, const CharacterLook& look, Transform* parent,
                                  const std::string& name) {
    CharacterRig rig;
    Builder b{engine, rig};
    auto body = MakeMaterial("Runner Body", look.body);
    auto skin = MakeMaterial("Runner Skin", look.skin);
    auto limbs = MakeMaterial("Runner Limbs", look.limbs);
    auto shoes = MakeMaterial("Runner Shoes", look.shoes);
    skin->rim = body->rim = limbs->rim = 0.4f;

    rig.root = &engine.CreateObject(name, parent);
    Transform& root = rig.root->transform();
    // Offsets are relative to the parent bone, so heights add up: the head bone sits at 0.95 +
    // 0.18 + 0.2 + 0.2 + 0.04 = 1.57 above the root.
    Transform& hips = b.Bone("spine.001", root, {0, 0.95f, 0});
    Transform& belly = b.Bone("spine.002", hips, {0, 0.18f, 0});
    Transform& chest = b.Bone("spine.003", belly, {0, 0.2f, 0});
    Transform& neck = b.Bone("neck", chest, {0, 0.2f, 0});
    Transform& head = b.Bone("head", neck, {0, 0.04f, 0});
    b.Part(hips, b.bodyMesh, limbs, {0, 0.02f, 0}, {0.38f, 0.2f, 0.24f});
    b.Part(belly, b.bodyMesh, body, {0, 0.1f, 0}, {0.36f, 0.24f, 0.22f});
    b.Part(chest, b.bodyMesh, body, {0, 0.1f, 0}, {0.44f, 0.3f, 0.26f});
    b.Part(head, Mesh::SharedSphere(), skin, {0, 0.14f, 0}, Vec3(0.34f));
    rig.spine = &hips;
    rig.chest = &chest;
    rig.head = &head;

    // Arms hang from the shoulders; the character's left is -x (it faces +z, right is +x).
    for (int side : {-1, 1}) {
        const char* s = side < 0 ? "L" : "R";
        Transform& shoulder =
            b.Bone(std::string("shoulder.") + s, chest, {0.2f * float(side), 0.18f, 0});
        Transform& upper =
            b.Bone(std::string("upper_arm.") + s, shoulder, {0.07f * float(side), 0, 0});
        Transform& fore = b.Bone(std::string("forearm.") + s, upper, {0, -0.29f, 0});
        b.Part(upper, b.limbMesh, body, {0, -0.14f, 0}, {0.12f, 0.3f, 0.12f});
        b.Part(fore, b.limbMesh, skin, {0, -0.13f, 0}, {0.11f, 0.28f, 0.11f});
        Transform& thigh =
            b.Bone(std::string("thigh.") + s, hips, {0.11f * float(side), -0.04f, 0});
        Transform& shin = b.Bone(std::string("shin.") + s, thigh, {0, -0.44f, 0});
        b.Part(thigh, b.limbMesh, limbs, {0, -0.22f, 0}, {0.15f, 0.44f, 0.15f});
        b.Part(shin, b.limbMesh, limbs, {0, -0.2f, 0}, {0.13f, 0.42f, 0.13f});
        // The shoe hangs from the shin, so it turns with the knee. Its centre is at 0.95 - 0.04 -
        // 0.44 - 0.42 = 0.05 above the root, shifted forward to form the toe.
        b.Part(shin, b.bodyMesh, shoes, {0, -0.42f, 0.05f}, {0.15f, 0.08f, 0.26f});
        if (side < 0) {
            rig.leftUpperArm = &upper;
            rig.leftForeArm = &fore;
            rig.leftThigh = &thigh;
            rig.leftShin = &shin;
        } else {
            rig.rightUpperArm = &upper;
            rig.rightForeArm = &fore;
            rig.rightThigh = &thigh;
            rig.rightShin = &shin;
        }
    }
    PoseRunner(rig, 0, 0);
    return rig;
}

// One unit of phase is a full stride of both legs, and amount scales the motion from standing at 0
// to a full run at 1. At phase 0.25 and amount 1 the left thigh is at -38 degrees, the right at 38
// and the left upper arm at 45.
void PoseRunner(const CharacterRig& rig, float phase, float amount) {
    // Only the root is tested; a rig that has one must have all its joints set.
    if (!rig.root)
        return;
    float s = std::sin(phase * 2.f * float(M_PI)) * amount;
    float c = std::cos(phase * 2.f * float(M_PI)) * amount;
    // Legs swing against the arms; knees and elbows bend on the back swing.
    rig.leftThigh->localRotation = Euler(-38.f * s, 0, 0);
    rig.rightThigh->localRotation = Euler(38.f * s, 0, 0);
    // The cosine bends one knee per half cycle: at amount 1 the left is at 45 degrees and the
    // right at 5 for phase 0, and the reverse for phase 0.5.
    rig.leftShin->localRotation = Euler(40.f * std::max(0.f, c) + 5.f * amount, 0, 0);
    rig.rightShin->localRotation = Euler(40.f * std::max(0.f, -c) + 5.f * amount, 0, 0);
    rig.leftUpperArm->localRotation = Euler(45.f * s, 0, -8.f);
    rig.rightUpperArm->localRotation = Euler(-45.f * s, 0, 8.f);
    // The elbows depend on amount alone, going from -10 degrees standing to -60 at a full run.
    rig.leftForeArm->localRotation = Euler(-50.f * amount - 10.f, 0, 0);
    rig.rightForeArm->localRotation = Euler(-50.f * amount - 10.f, 0, 0);
    // The base must match the hip height used when building. The absolute value lifts the body
    // twice per cycle, up to 0.99 at phase 0 and 0.5.
    rig.spine->localPosition.y = 0.95f + 0.04f * std::abs(c);
    rig.chest->localRotation = Euler(8.f * amount, 6.f * s, 0);
}

}  // namespace zv
