// A simple stylised runner built from rounded boxes and a sphere, with a bone hierarchy the
// game can find by path ("spine.001/spine.002/spine.003/shoulder.L/upper_arm.L/forearm.L").
// It faces +z with its feet at the origin and stands about 1.8 units tall.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/object.h"

namespace zv {

class Engine;

struct CharacterLook {
    Color body = Color::FromHex("#FF5C8A");
    Color skin = Color::FromHex("#FFD7B5");
    Color limbs = Color::FromHex("#3D4BFF");
    Color shoes = Color::White();
};

// The bones a game needs by hand; all belong to `root`.
struct CharacterRig {
    GameObject* root = nullptr;
    Transform* spine = nullptr;  // "spine.001", the hips: wings and cameras attach here
    Transform* chest = nullptr;  // "spine.003"
    Transform* head = nullptr;
    Transform* leftUpperArm = nullptr;
    Transform* leftForeArm = nullptr;
    Transform* rightUpperArm = nullptr;
    Transform* rightForeArm = nullptr;
    Transform* leftThigh = nullptr;
    Transform* leftShin = nullptr;
    Transform* rightThigh = nullptr;
    Transform* rightShin = nullptr;
    std::vector<MeshRenderer*> renderers;
};

CharacterRig BuildRunnerCharacter(Engine& engine, const CharacterLook& look = {},
                                  Transform* parent = nullptr, const std::string& name = "Runner");

// Sets the limbs to a running pose: `phase` runs 0..1 through one stride; `amount` 0 stands
// still, 1 is a full stride.
void PoseRunner(const CharacterRig& rig, float phase, float amount = 1);

}  // namespace zv
