// Tweens: values animated over time on the engine's frames (game or unscaled time),
// with eases, delays, loops (restart, yoyo, incremental), sequences, punches and
// completion and kill notices. A tween linked to an object stops silently, without
// touching it or calling back, once that object is destroyed.
//
//   tween::Move(transform, target, 0.3).SetEase(Ease::OutBack).OnComplete([&] { ... });
//   tween::Sequence().Append(tween::Scale(t, 1, 0.3)).AppendInterval(0.5).AppendCallback(f);
//   tween::KillTarget(&transform);
//
// A tween made during a frame first advances in the next frame, so its elapsed time is
// exactly the sum of the frame deltas since it was made. Start values are read when a
// tween starts (after its delay).
#pragma once
#include <functional>
#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/tween/ease.h"

namespace zv {

enum class LoopType { Restart, Yoyo, Incremental };

namespace tween {
namespace detail {
struct Core;
}

// A handle to a tween or a sequence; copies refer to the same tween. Every setter
// returns the handle, for chaining. A handle outlives its tween harmlessly.
class Tween {
  public:
    Tween() = default;
    explicit Tween(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}

    Tween& SetEase(Ease ease);
    Tween& SetEase(Ease ease, float overshootOrAmplitude, float period = 0.3f);
    Tween& SetEase(const AnimationCurve& curve);
    Tween& SetDelay(double seconds);
    // count -1 loops forever; inside a sequence an endless tween counts once.
    Tween& SetLoops(int count, LoopType type = LoopType::Restart);
    // True: advance on unscaled (real) time, so it runs at time scale 0.
    Tween& SetUpdate(bool unscaledTime);
    // Key for KillTarget and IsTweening (the animated object by default).
    Tween& SetTarget(const void* target);
    // Stops silently once `c` (or `o`) is destroyed; KillTarget on its object reaches it.
    Tween& SetLink(const Component& c);
    Tween& SetLink(const GameObject& o);
    // End values are offsets from the start values.
    Tween& SetRelative(bool relative = true);
    // Goes from the given end value to the current value instead; jumps there now.
    Tween& From();
    // Kept after completing (Restart and Goto work on it) until killed.
    Tween& SetAutoKill(bool autoKill);

    Tween& OnStart(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnStepComplete(std::function<void()> fn);  // each loop
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnKill(std::function<void()> fn);  // after completion too

    // --- sequences (std::logic_error on a plain tween)
    Tween& Append(Tween t);
    Tween& Join(Tween t);  // at the start of the last appended or joined item
    Tween& Insert(double atSeconds, Tween t);
    Tween& Prepend(Tween t);
    Tween& AppendInterval(double seconds);
    Tween& PrependInterval(double seconds);
    Tween& AppendCallback(std::function<void()> fn);
    Tween& InsertCallback(double atSeconds, std::function<void()> fn);

    // --- control
    // Stops now; with `complete` it first jumps to its end (values and OnComplete).
    void Kill(bool complete = false);
    void Complete();
    void Pause();
    void Play();
    void Restart();
    // Moves to a time after the delay (all loops included).
    void Goto(double seconds);

    bool IsActive() const;  // neither killed nor completed-and-removed
    bool IsPlaying() const;
    bool IsComplete() const;
    double Elapsed() const;   // after the delay, all loops
    double Duration() const;  // one loop
    int CompletedLoops() const;
    bool valid() const { return core_ != nullptr; }
    const std::shared_ptr<detail::Core>& core() const { return core_; }

  private:
    detail::Core& c();
    std::shared_ptr<detail::Core> core_;
};

// --- generic values through a getter and a setter
Tween To(std::function<float()> get, std::function<void(float)> set, float end, double duration);
Tween To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, double duration);
Tween To(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, double duration);
Tween To(std::function<Color()> get, std::function<void(Color)> set, Color end, double duration);
// From `from` to `to`, handed to `set` each frame.
Tween Virtual(float from, float to, double duration, std::function<void(float)> set);
// Calls `fn` once after `delay` seconds.
Tween DelayedCall(double delay, std::function<void()> fn);
Tween Sequence();

// --- transforms (targets the transform; linked to its object)
Tween Move(Transform& t, Vec3 to, double duration);
Tween MoveX(Transform& t, float to, double duration);
Tween MoveY(Transform& t, float to, double duration);
Tween MoveZ(Transform& t, float to, double duration);
Tween LocalMove(Transform& t, Vec3 to, double duration);
Tween LocalMoveX(Transform& t, float to, double duration);
Tween LocalMoveY(Transform& t, float to, double duration);
Tween LocalMoveZ(Transform& t, float to, double duration);
// Euler angles in degrees, interpolated per axis (turns beyond 180 degrees allowed).
Tween Rotate(Transform& t, Vec3 eulerDegrees, double duration);
Tween LocalRotate(Transform& t, Vec3 eulerDegrees, double duration);
// The shortest way to a rotation.
Tween LocalRotateQuaternion(Transform& t, Quat to, double duration);
Tween Scale(Transform& t, Vec3 to, double duration);
Tween Scale(Transform& t, float to, double duration);
Tween ScaleX(Transform& t, float to, double duration);
Tween ScaleY(Transform& t, float to, double duration);
Tween ScaleZ(Transform& t, float to, double duration);

// Punches shake the value away from its start `vibrato` times with decaying strength
// and end exactly on the start. Elasticity 0..1: how far each swing goes back past the
// start (0: never). Linear by default.
Tween PunchPosition(Transform& t, Vec3 punch, double duration, int vibrato = 10,
                    float elasticity = 1);
Tween PunchScale(Transform& t, Vec3 punch, double duration, int vibrato = 10, float elasticity = 1);
Tween PunchRotation(Transform& t, Vec3 punchDegrees, double duration, int vibrato = 10,
                    float elasticity = 1);
// The offset of a punch at progress t (0..1) as a fraction of its strength.
float PunchOffset(float t, int vibrato, float elasticity);

// --- all tweens of the current engine
// Kills tweens whose target, or whose linked object, is `target`; with `complete` they
// first jump to their end. Returns how many.
int KillTarget(const void* target, bool complete = false);
int CompleteTarget(const void* target);
bool IsTweening(const void* target);
int KillAll(bool complete = false);
int ActiveCount();
// The ease of tweens made from now on (OutQuad unless changed).
void SetDefaultEase(Ease ease);
// Advances every tween by these deltas outside the frame loop (benchmarks, tools).
void ManualUpdate(double deltaTime, double unscaledDeltaTime);

}  // namespace tween
}  // namespace zv
