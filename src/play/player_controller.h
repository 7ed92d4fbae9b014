// The character on the track: forward with the song's clock, up and down on a jump arc drawn
// from the gap to the next note, sideways with the finger, the keys or the auto-pilot path;
// it runs, jumps, flies, blinks on a wrong note, falls, revives and dances.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/enum_names.h"
#include "platform/engine/material.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "track/track_layout.h"

namespace zv {

class BoxCollider;
class Engine;
class Collider;
class LevelController;
class MeshRenderer;
class PlayLink;
class Rigidbody;
class RunnerAnimator;
namespace midi {
class SongPlayer;
}

enum class PlayerState : int {
    None = 0,
    Idle = 1,
    Running = 2,
    JumpStart = 3,
    JumpMiddle = 4,
    JumpEnd = 5,
    Dying = 6,
    Resurrecting = 7,
    Paused = 8,
    Finished = 9,
    FinalRunning = 10,
    FinalJumpStart = 11,
    FinalJumpMiddle = 12,
    FinalJumpEnd = 13,
    BeforeStart = 14,
    Failed = 15,
    Flying = 16,
    FlyingPaused = 17,
};
ZV_ENUM_NAMES(PlayerState, {PlayerState::None, "None"}, {PlayerState::Idle, "Idle"},
              {PlayerState::Running, "Running"}, {PlayerState::JumpStart, "JumpStart"},
              {PlayerState::JumpMiddle, "JumpMiddle"}, {PlayerState::JumpEnd, "JumpEnd"},
              {PlayerState::Dying, "Dying"}, {PlayerState::Resurrecting, "Resurrecting"},
              {PlayerState::Paused, "Paused"}, {PlayerState::Finished, "Finished"},
              {PlayerState::FinalRunning, "FinalRunning"},
              {PlayerState::FinalJumpStart, "FinalJumpStart"},
              {PlayerState::FinalJumpMiddle, "FinalJumpMiddle"},
              {PlayerState::FinalJumpEnd, "FinalJumpEnd"},
              {PlayerState::BeforeStart, "BeforeStart"}, {PlayerState::Failed, "Failed"},
              {PlayerState::Flying, "Flying"}, {PlayerState::FlyingPaused, "FlyingPaused"});
// std::invalid_argument for a value that names no state.
const char* PlayerStateName(PlayerState state);

// --- the arithmetic of the run, kept free of the scene so it can be checked alone

// Height of a jump lasting `seconds`: rises quickly and never reaches `maxHeight`.
float JumpHeight(float maxHeight, double seconds);

// The phases of a jump over a gap, in whole ticks: the take-off, the landing and the
// cross-fade between animations, each a share of the gap but at most a share of a second.
struct JumpPhases {
    int64_t start = 0, end = 0, transition = 0;
};
JumpPhases JumpPhaseTicks(int64_t totalJumpTicks, double ticksPerSecond);

// Where the clock is relative to a note region: on the note (or a gap too short to jump),
// taking off, in the air or landing. `flying` turns every answer into Flying.
struct RegionPhase {
    PlayerState state = PlayerState::Running;
    float jumpProgress = 0;
    int64_t totalJumpTicks = 0;
};
RegionPhase NoteRegionPhase(const NoteRegion& region, int64_t currentTick, double gapSeconds,
                            double ticksPerSecond, float minJumpTime, bool flying);

// The finger's drag along one axis: the position at the anchor plus the finger's travel
// times k, kept inside +-extent/2. Past an edge the anchor moves with the finger, so a
// reversal moves the character back at once.
struct DragAnchor {
    float touchStartMouse = 0;  // screen fraction at the anchor
    float touchStartPos = 0;    // position at the anchor
    float targetPos = 0;
};
float DragTo(DragAnchor& drag, float screenFraction, float k, float extent);

class PlayerController : public Component {
  public:
    static inline PlayerController* instance = nullptr;

    // --- set by whoever creates the character
    LevelController* level = nullptr;
    PlayLink* link = nullptr;
    RunnerAnimator* animator = nullptr;  // found on the character when not set
    Transform* spine = nullptr;          // the hips bone: wings and cameras attach here
    Transform* projection = nullptr;     // kept under the character along the track
    MaterialPtr errorMaterial;           // worn during the error blink
    Prefab wingsTemplate;                // the default wings when unset
    // Jump height profile over progress 0..1: an arc from 0 up to 1 and back to 0.
    AnimationCurve jumpCurve = DefaultJumpCurve();
    static AnimationCurve DefaultJumpCurve();
    // Desktop steering: units per second while an arrow key (or A/D) is held.
    float keySteerSpeed = 16;

    // --- state (public as the other play parts read it)
    bool isKinematic = true;
    bool resurrecting = false;
    bool errorState = false;
    int swipePos = 0;
    PlayerState state = PlayerState::None;
    PlayerState prevState = PlayerState::None;
    float jumpProgress = 0;
    int64_t totalJumpTicks = 0;
    float totalFinalJumpDuration = 0;
    float height = 0;
    float tempoTraversalSpeed = 0;
    DragAnchor drag;
    std::vector<Rigidbody*> bodies;
    std::vector<Collider*> colliders;
    std::map<Collider*, Vec3> initialPositions;
    std::map<Collider*, Quat> initialRotations;
    std::map<MeshRenderer*, std::vector<MaterialPtr>> renderers;
    GameObject* equipment = nullptr;

    // --- operations
    void OnTempoChange();
    void OnWrongNoteStepped();
    bool errorBlinkRunning() const { return blink_ != 0; }
    void SetKinematic(bool kinematic);
    void SetRbVelocity(Vec3 velocity);

    // The three steps of a frame, public so a driver can run them in its own order.
    PlayerState ChooseState();
    void ApplyStateChange();
    void Move();

    // The level's playable width plus one plane: the sideways range is +-extent/2.
    float extent() const;
    float effectiveSensitivity() const;

  protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    PlayerState FinalStageState(float z);
    void Exit(PlayerState old, PlayerState next);
    void Enter(PlayerState next, PlayerState old);
    void PutOnWings();
    void RecordPose();
    void RestoreMaterials();
    Routine ErrorBlink();
    float ForwardFromClock() const;
    float Sideways(float x, float z, float dt);
    float AxisFraction(Vec2 pixels) const;
    midi::SongPlayer* song() const;
    bool vertical() const;
    double TicksToSeconds(double ticks) const;
    void SteerWithKeys(float dt);

    JumpPhases phases_;
    double gapSeconds_ = 0;
    uint64_t blink_ = 0;
    bool poseRecorded_ = false;
    bool recordPosePending_ = false;
    BoxCollider* ownCollider_ = nullptr;
    Rigidbody* ownBody_ = nullptr;
};

// Character `number` of the normal or the cat set with its ragdoll, animator and controller,
// feet at `at`.
PlayerController& CreatePlayerCharacter(Engine& engine, LevelController* level, PlayLink* link,
                                        Vec3 at = Vec3(0), Transform* parent = nullptr,
                                        bool cat = false, int number = 1);

}  // namespace zv
