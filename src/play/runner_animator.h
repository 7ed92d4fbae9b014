// The character's animator: named states that pose the procedural runner's bones each frame,
// with a speed and cross-fades (disabled, it leaves the bones to the ragdoll); and the
// builders of the runner's ragdoll and of the wings it wears in flight.
#pragma once
#include <string_view>

#include "platform/engine/character.h"
#include "platform/engine/object.h"

namespace zv {

namespace anim {
inline constexpr const char* kIdle = "Idle";
inline constexpr const char* kRun = "BasicMotions@Run01 - Forwards";
inline constexpr const char* kJumpStart = "BasicMotions@Jump01 - Start";
inline constexpr const char* kJumpMidAir = "BasicMotions@Jump01 - MidAir";
inline constexpr const char* kJumpLand = "BasicMotions@Jump01 - Land";
inline constexpr const char* kFlying = "Flying";
inline constexpr const char* kDances[3] = {"Hip Hop Dancing", "Tut Hip Hop Dance", "Twist Dance"};
}  // namespace anim

class RunnerAnimator : public Component {
  public:
    CharacterRig rig;
    float speed = 1;

    // Unknown names are refused (false), as the engine's animator ignores them.
    bool Play(std::string_view state);
    bool CrossFade(std::string_view state, double seconds);
    std::string_view state() const { return state_; }
    static bool HasState(std::string_view state);
    // Normalised time (cycles) through the current state.
    double stateTime() const { return time_; }

  protected:
    void LateUpdate() override;

  private:
    struct Pose;
    Pose Sample(std::string_view state, double t) const;
    void Apply(const Pose& p) const;

    // Always one of the anim:: names, so changing state allocates nothing.
    const char* state_ = anim::kIdle;
    const char* from_ = anim::kIdle;
    double time_ = 0, fromTime_ = 0;
    double fade_ = 0, fadeLength_ = 0;
};

// Rigid bodies and box colliders on the runner's main bones, joined to their parents by ball
// joints. Everything starts kinematic; the character's controller releases it for a fall.
void BuildRagdoll(const CharacterRig& rig);

// Two flat wings with a flapping controller, to wear on the hips while flying.
GameObject& BuildDefaultWings(Engine& engine, Transform* parent);

}  // namespace zv
