// The visible end of an attempt, run by the level: the fall and the lose panel, the win with
// its effect and panel, and the revive that puts the character back shortly before the next
// note with the attempt's score, diamonds and stars kept. GameController keeps the flags and
// the profile's side; this part moves the character, the song and the cameras.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/engine/object.h"

namespace zv {

class GameController;
struct MidiEventData;
class LevelController;
class ParticleEmitter;
class PlayerController;
class ScoreController;

enum class FailCamera { RagdollFail, Fail };

class LevelOutcome {
  public:
    static constexpr double kPauseAfterFall = 0.05;
    static constexpr float kTapStepBack = 6, kVerticalStepBack = 2;
    static constexpr double kStepBackSeconds = 0.3;
    static constexpr double kReviveMoveSeconds = 1;
    static constexpr int kWinPanelDelayMs = 1000;

    // All three must outlive the outcome.
    LevelOutcome(LevelController& level, ScoreController& score, GameController& game);
    LevelOutcome(const LevelOutcome&) = delete;
    LevelOutcome& operator=(const LevelOutcome&) = delete;

    // --- scene-set (all optional)
    ParticleEmitter* successPs = nullptr;
    GameObject* hud = nullptr;
    PlayerController* character = nullptr;  // null: PlayerController::instance
    // The cameras: a fail camera above the game camera, the win camera above it, and after
    // a revive the game camera above the fail, start and ragdoll-fail cameras.
    std::function<void(FailCamera)> raiseFailCamera;
    std::function<void()> raiseWinCamera;
    std::function<void()> raiseGameCamera;
    // The recorded track of a real-music level stops with the song.
    std::function<void()> pauseRecordedTrack;

    // Fire and forget, each as a routine of the level controller. An attempt ends once: a
    // call after it has ended (a fatal plane touched while falling) changes nothing.
    void LoseLevel();
    void WinLevel();
    void Resurrect();

    // The joint a fatal miss leaves the character hanging from; a revive or no-thanks drops it.
    void SetFailJoint(GameObject& joint) { fallJoint_ = &joint; }
    GameObject* fallJoint() const { return fallJoint_; }
    // Destroys the joint; false when there was none.
    bool DestroyFallJoint();

    // Where a revive restarts: the placement after the active region's note.
    const MidiEventData* RevivePlacement() const;

  private:
    PlayerController* Character() const;
    void PauseSong();
    Routine LoseSequence();
    Routine WinSequence();

    LevelController& level_;
    ScoreController& score_;
    GameController& game_;
    GameObject* fallJoint_ = nullptr;
};

}  // namespace zv
