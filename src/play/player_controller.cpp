/*
 * Steers the player character and picks its animation once a frame, in LateUpdate. ChooseState
 * reads the link, the level and the song's clock, ApplyStateChange runs Exit and Enter if the
 * state differs, and Move then places the transform for that state. The order matters, since
 * ChooseState also stores the gap length, phase lengths and jump progress that Enter and Move
 * read. During the song the forward position is computed from the clock, so frame-time errors do
 * not add up; in the run-up and on the final stage it is advanced by speed. The error blink runs
 * beside this as a routine, and a resurrection cuts it short.
 */
#include "play/player_controller.h"

#include "characters/characters.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/user_settings.h"
#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/midi/song_player.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"
#include "play/cameras.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/play_link.h"
#include "play/runner_animator.h"

namespace zv {

namespace {

// Scales the turning rate in Move, so that a quarter of the remaining turn per frame at 60 fps
// becomes a rate per second.
constexpr float kTargetFrameRate = 60;
constexpr float kJumpStartClip = 0.267f;  // seconds of the take-off animation at speed 1
constexpr float kJumpLandClip = 0.533f;

// One shared link with the base class's default answers, so the rest of the code can use `link`
// without testing it for null.
PlayLink& Quiet() {
    static PlayLink none;
    return none;
}

bool IsFinalState(PlayerState s) {
    return s == PlayerState::FinalRunning || s == PlayerState::FinalJumpStart ||
           s == PlayerState::FinalJumpMiddle || s == PlayerState::FinalJumpEnd;
}

}  // namespace

const char* PlayerStateName(PlayerState state) {
    if (auto name = NameOf(state))
        return name->data();
    throw std::invalid_argument("PlayerState out of range");
}

// Longer jumps go higher but level off below `maxHeight`: 0.5 s reaches about 53% of it, 1 s about
// 95%, and a zero gap gives no height.
float JumpHeight(float maxHeight, double seconds) {
    return maxHeight * float(1.0 - std::exp(-3.0 * seconds * seconds));
}

// Each share is a fraction of the jump, capped at the same fraction of a second so long jumps do
// not stretch their take-off or landing. At 960 ticks per second a 480-tick jump gives 192, 48 and
// 24; a 2000-tick jump is capped at 384, 96 and 48.
JumpPhases JumpPhaseTicks(int64_t total, double ticksPerSecond) {
    const auto share = [&](double f) {
        return int64_t(std::min(f * double(total), f * ticksPerSecond));
    };
    return {share(0.4), share(0.1), share(0.05)};
}

// Splits the gap between two notes into take-off, mid-air and landing. With a note ending at 960,
// the next at 1440 and 960 ticks per second, ticks 960 to 1151 are take-off, up to 1392 mid-air,
// and the rest landing; tick 1200 is progress 0.5.
RegionPhase NoteRegionPhase(const NoteRegion& r, int64_t c, double gapSeconds,
                            double ticksPerSecond, float minJumpTime, bool flying) {
    RegionPhase out;
    out.totalJumpTicks = r.nextStartTicks - r.endTicks;
    const int64_t total = out.totalJumpTicks;
    // A gap shorter than `minJumpTime` is run across, not jumped. The total is already filled in
    // by then, so the caller gets it either way.
    if ((r.startTicks <= c && c < r.endTicks) || gapSeconds < double(minJumpTime)) {
        out.state = flying ? PlayerState::Flying : PlayerState::Running;
        return out;
    }
    const JumpPhases ph = JumpPhaseTicks(total, ticksPerSecond);
    // Two notes that touch leave a zero-length gap, which must not be divided by.
    const float progress = total != 0 ? float(double(c - r.endTicks) / double(total)) : 0.f;
    if (r.endTicks <= c && c < r.endTicks + ph.start)
        out.state = PlayerState::JumpStart;
    else if (c <= r.endTicks + total - ph.end)
        out.state = PlayerState::JumpMiddle;
    else
        out.state = PlayerState::JumpEnd;
    if (flying) {
        out.state = PlayerState::Flying;
        if (c < r.endTicks + ph.start)
            out.jumpProgress = progress;  // a flight's take-off keeps its progress
        return out;
    }
    out.jumpProgress = progress;
    return out;
}

// Moves the target by `k` times the finger's travel since the touch began. Past an edge the anchor
// is shifted so that the finger sits exactly on the edge, and turning back takes effect at once.
// With extent 7, k 63 and an anchor of 0 at 0.5, a finger at 0.6 asks for 6.3 and gets 3.5; the
// anchor becomes about 0.544, so going back to 0.59 gives 2.87.
float DragTo(DragAnchor& d, float m, float k, float extent) {
    const float half = extent / 2;
    const float candidate = d.touchStartPos + k * (m - d.touchStartMouse);
    // Both corrections below divide by `k`.
    if (k != 0) {
        if (candidate > half)
            d.touchStartMouse = m - (half - d.touchStartPos) / k;
        else if (candidate < -half)
            d.touchStartMouse = m - (-half - d.touchStartPos) / k;
    }
    d.targetPos = std::clamp(candidate, -half, half);
    return d.targetPos;
}

AnimationCurve PlayerController::DefaultJumpCurve() {
    // Zero at both ends and 1 in the middle; the slopes of 4 and -4 at the ends are those of the
    // parabola 4x(1 - x). Move multiplies the value by `height`.
    return AnimationCurve({{0, 0, 0, 4}, {0.5f, 1, 0, 0}, {1, 0, -4, 0}});
}

// --- set-up

void PlayerController::Awake() {
    instance = this;
}

void PlayerController::OnDestroy() {
    // Another character may have taken over `instance` in its own Awake, and must not be cleared
    // by the old one's end.
    if (instance == this)
        instance = nullptr;
}

void PlayerController::Start() {
    if (!link)
        link = &Quiet();
    const Vec3 p = transform().position();
    // Steering starts from where the character was placed, so the first steered frame does not
    // pull it elsewhere.
    drag.targetPos = vertical() ? p.y : p.x;
    if (!animator)
        animator = gameObject().GetComponentInChildren<RunnerAnimator>(true);
    // Remembers the normal materials before a blink can replace them; RestoreMaterials puts these
    // back.
    for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>(true))
        renderers[r] = {r->sharedMaterial};
    // Gathered before the catch box and its body are added below, so SetKinematic switches the
    // limbs only and leaves those two alone.
    bodies = gameObject().GetComponentsInChildren<Rigidbody>(true);
    colliders = gameObject().GetComponentsInChildren<Collider>(true);

    // The character's own catch box: 1 x 1.8 x 1 in world units whatever its scale.
    const Vec3 s = transform().lossyScale();
    // Dividing by the scale cancels it: at scale 2 the local height is 0.9 and the centre sits at
    // 0.45. The centre is half the height up, so the box stands on the character's origin.
    ownCollider_ = &gameObject().AddComponent<BoxCollider>();
    ownCollider_->center = Vec3(0, 0.9f / s.y, 0);
    ownCollider_->size = Vec3(1 / s.x, 1.8f / s.y, 1 / s.z);
    ownCollider_->isTrigger = !(level && level->ZigZag());
    ownBody_ = &gameObject().AddComponent<Rigidbody>();
    ownBody_->SetKinematic(true);
    SetKinematic(true);
}

void PlayerController::SetKinematic(bool kinematic) {
    // True leaves the limbs to the animation, with their colliders off; false hands them to
    // physics. The `isKinematic` member, which ChooseState tests, is separate and is not changed
    // here.
    for (Rigidbody* b : bodies)
        b->SetKinematic(kinematic);
    for (Collider* c : colliders)
        c->SetEnabled(!kinematic);
}

void PlayerController::SetRbVelocity(Vec3 velocity) {
    for (Rigidbody* b : bodies)
        b->SetVelocity(velocity);
}

// --- derived values

midi::SongPlayer* PlayerController::song() const {
    return level ? level->midiFilePlayer : nullptr;
}

bool PlayerController::vertical() const {
    return level && level->tuning.controlType == ControlType::Vertical;
}

// The full range of sideways travel, centred on zero, so callers clamp to half of it on either
// side.
float PlayerController::extent() const {
    return level ? level->tuning.playableWidth + level->tuning.width : 7.f;
}

float PlayerController::effectiveSensitivity() const {
    if (!level)
        return 3;
    const UserSettingsData& profile = level->profile ? *level->profile : UserSettings::Instance();
    return level->tuning.sensitivity * profile.sensitivity;
}

double PlayerController::TicksToSeconds(double ticks) const {
    const midi::SongPlayer* p = song();
    const double tps = p ? p->TicksPerSecond() : 960.0;
    // A rate of zero gives 0 seconds. Speeds divided by that are not finite, which Enter's speed
    // helper turns into 1.
    return tps > 0 ? ticks / tps : 0.0;
}

void PlayerController::OnTempoChange() {
    if (!level || !song() || !song()->GetSong())
        return;
    const midi::SongPlayer& p = *song();
    const double u = level->effectiveUnitsPerTick();
    const double s = level->MidiPlayerSpeed();
    // Beats per minute: 500,000 microseconds per quarter note give 120.
    const double T = 60'000'000.0 / double(p.CurrentSegment().MicrosecondsPerQuarterNote);
    const double q = p.GetSong()->ticksPerQuarter;
    const double r = level->tuning.runAnimationSpeed;
    if (state == PlayerState::BeforeStart) {
        // Units per second for the run-up. At 0.01 units per tick, speed 1, 120 beats per minute
        // and 480 ticks per quarter this is 9.6.
        tempoTraversalSpeed = float(u * s * T / 60.0 * q);
        if (level->PianoTiles())
            tempoTraversalSpeed *= 0.5f;
        if (animator)
            animator->speed = tempoTraversalSpeed * float(r) * 0.5f / 480.f;
    } else if (state == PlayerState::Running) {
        // The same animation speed as in the run-up, worked out directly: the example's numbers
        // give 0.01 times `runAnimationSpeed` in both branches. Piano tiles differ, as their
        // run-up is halved.
        if (animator)
            animator->speed = float(u * s * r * T / 120.0 * (q / 480.0));
    }
}

// --- choosing the state

PlayerState PlayerController::FinalStageState(float z) {
    // The final stage repeats a gap of `sectionSpacing` followed by seven note lengths, and the
    // gap is what gets jumped. With spacing 10, note length 2 and speed 10 the period is 24: at
    // distance 29 the character is 5 into a gap, so progress is 0.5 of a 1 s jump, in mid-air. At
    // distance 40 it is 16 in, past the gap, and runs.
    const LevelTuning& t = level->tuning;
    const float start = level->layout.finish ? level->layout.finish->finishStartPos.z : 0.f;
    const float d = z - start;
    const float period = 7 * t.finishNoteLength + t.sectionSpacing;
    const float p = std::fmod(d, period);
    const float speed = level->currentFinalStageSpeed;
    // Before the start the remainder is negative and would pass the gap test, hence the check on
    // `d`. A zero speed would make the duration infinite.
    if (d > 0 && p <= t.sectionSpacing && speed > 0) {
        totalFinalJumpDuration = t.sectionSpacing / speed;
        jumpProgress = p / t.sectionSpacing;
        const float time = p / speed;
        if (time < 0.4f * totalFinalJumpDuration)
            return PlayerState::FinalJumpStart;
        // This landing window must match the one Enter uses to set the landing animation's speed.
        if (time > totalFinalJumpDuration - std::min(0.1f * totalFinalJumpDuration, 0.5f))
            return PlayerState::FinalJumpEnd;
        return PlayerState::FinalJumpMiddle;
    }
    jumpProgress = 0;
    return PlayerState::FinalRunning;
}

// The tests are in order of priority and the first match wins, so a resurrection hides the ragdoll
// state and an ended game hides the final stage. Reaching the end also refreshes the gap, phase
// and progress values.
PlayerState PlayerController::ChooseState() {
    const float z = transform().position().z;
    // The run-up lies at negative z. The song's state is not consulted until the character has
    // crossed zero.
    if (link->GameStarted() && z < 0)
        return PlayerState::BeforeStart;
    if (resurrecting)
        return PlayerState::Resurrecting;
    if (!isKinematic)
        return PlayerState::Dying;
    if (link->GameEnded()) {
        if (link->Failed())
            return PlayerState::Failed;
        return level && level->LevelInfoMode() == LevelMode::StarTrail ? PlayerState::Idle
                                                                       : PlayerState::Finished;
    }
    if (!level)
        return PlayerState::Idle;
    if (level->isInFinalStage)
        return FinalStageState(z);
    const midi::SongPlayer* p = song();
    if (!p || !p->IsPlaying())
        return PlayerState::Idle;
    const PlayerMode mode = level->playerMode;
    if (p->IsPaused()) {
        if (mode == PlayerMode::Default)
            return PlayerState::Paused;
        if (mode == PlayerMode::Flying)
            return PlayerState::FlyingPaused;
        throw std::invalid_argument("PlayerMode out of range while paused");
    }
    // Not paused, yet the clock stands still: shown as a pause, so the character does not run on
    // the spot.
    if (!p->IsClockRunning())
        return mode == PlayerMode::Flying ? PlayerState::FlyingPaused : PlayerState::Paused;
    if (level->layout.noteRegionMap.empty())
        return PlayerState::Idle;
    if (mode != PlayerMode::Default && mode != PlayerMode::Flying)
        throw std::invalid_argument("PlayerMode out of range");

    const NoteRegion& r = level->layout.activeRegion;
    const midi::Song& s = *p->GetSong();
    // Measured through the song's tempo map, so a tempo change inside the gap is counted; a plain
    // tick count at the current rate would miss it.
    gapSeconds_ = (s.MsAt(double(r.nextStartTicks)) - s.MsAt(double(r.endTicks))) / 1000.0;
    const double tps = p->TicksPerSecond();
    const RegionPhase phase =
        NoteRegionPhase(r, p->CurrentTick(), gapSeconds_, tps, level->tuning.minJumpTime,
                        mode == PlayerMode::Flying);
    totalJumpTicks = phase.totalJumpTicks;
    phases_ = JumpPhaseTicks(totalJumpTicks, tps);
    // Running and flying leave `jumpProgress` at its last value.
    if (phase.state != PlayerState::Running && phase.state != PlayerState::Flying)
        jumpProgress = phase.jumpProgress;
    return phase.state;
}

// --- state changes

void PlayerController::ApplyStateChange() {
    // Enter runs once per change and not once per frame, so the speeds and jump height it sets
    // hold for the whole phase.
    if (state == prevState)
        return;
    Exit(prevState, state);
    Enter(state, prevState);
    prevState = state;
}

void PlayerController::Exit(PlayerState old, PlayerState next) {
    // A pause in flight keeps the wings on, and PutOnWings does nothing while a pair exists.
    if (old == PlayerState::Flying && next != PlayerState::FlyingPaused && equipment) {
        engine().Destroy(*equipment);
        equipment = nullptr;
    }
    if (old == PlayerState::Resurrecting) {
        if (animator)
            animator->SetEnabled(true);
        // The old drag target dates from before the fall. Without this the character would slide
        // to it on its first steered frame.
        const Vec3 p = transform().position();
        drag.targetPos = vertical() ? p.y : p.x;
    }
}

void PlayerController::Enter(PlayerState next, PlayerState old) {
    RunnerAnimator* a = animator;
    const auto speed = [a](double v) {
        // A phase of zero length makes the requested speed infinite; normal speed is used instead.
        if (a)
            a->speed = std::isfinite(v) ? float(v) : 1.f;
    };
    const auto fade = [a](const char* name, double seconds) {
        if (a)
            a->CrossFade(name, seconds);
    };
    const auto play = [a](const char* name) {
        if (a)
            a->Play(name);
    };
    switch (next) {
        case PlayerState::None:
            break;
        case PlayerState::Idle:
            speed(1);
            play(anim::kIdle);
            // The limbs' pose is recorded once, at the end of the first idle frame. The pending
            // flag stops a second routine if Idle is entered again before then.
            if (!poseRecorded_ && !recordPosePending_) {
                recordPosePending_ = true;
                // `self` is a parameter because a coroutine keeps its parameters but not a
                // lambda's captures: those live in the temporary lambda object, which is gone when
                // the routine resumes.
                StartRoutine([](PlayerController* self) -> Routine {
                    co_await WaitEndOfFrame{};
                    self->RecordPose();
                }(this));
            }
            break;
        case PlayerState::Running:
        case PlayerState::BeforeStart:
            OnTempoChange();
            play(anim::kRun);
            break;
        case PlayerState::JumpStart:
            height = JumpHeight(level->tuning.maxHeight, gapSeconds_);
            // Stretches or squeezes the clip to fill the phase: a take-off of 0.2 s plays the
            // 0.267 s clip at about 1.34.
            speed(kJumpStartClip / TicksToSeconds(double(phases_.start)));
            fade(anim::kJumpStart, TicksToSeconds(double(phases_.transition)));
            break;
        case PlayerState::JumpMiddle:
            speed(1);
            fade(anim::kJumpMidAir, TicksToSeconds(double(phases_.transition)));
            break;
        case PlayerState::JumpEnd:
            speed(kJumpLandClip / TicksToSeconds(double(phases_.end)));
            fade(anim::kJumpLand, TicksToSeconds(double(phases_.transition)));
            break;
        case PlayerState::Dying:
            // The animator goes off before the limbs are freed, so that it does not pose them
            // against the physics.
            if (a)
                a->SetEnabled(false);
            SetKinematic(false);
            break;
        case PlayerState::Resurrecting: {
            // A stopped routine never reaches its own clean-up, so its handle, materials and error
            // flag are reset here.
            if (blink_) {
                StopRoutine(blink_);
                blink_ = 0;
                RestoreMaterials();
                errorState = false;
            }
            SetKinematic(true);
            // Without this ChooseState would report Dying again as soon as `resurrecting` is
            // cleared.
            isKinematic = true;
            // Brings the limbs back to the recorded idle pose over one second. A limb with no
            // recorded pose stays as it is.
            for (Collider* c : colliders) {
                Transform& t = c->transform();
                if (auto p = initialPositions.find(c); p != initialPositions.end())
                    tween::LocalMove(t, p->second, 1.0);
                if (auto q = initialRotations.find(c); q != initialRotations.end())
                    tween::LocalRotateQuaternion(t, q->second, 1.0);
            }
            // Matches the length of the limb tweens, so the state is left, and the animator
            // switched on by Exit, when they are done.
            tween::DelayedCall(1.0, [this] { resurrecting = false; }).SetLink(*this);
            break;
        }
        case PlayerState::Paused:
        case PlayerState::FlyingPaused:
            speed(0);
            break;
        case PlayerState::Finished:
            tween::Rotate(transform(), Vec3(0, 180, 0), 0.5);
            speed(1);
            if (link->CatMode())
                play(anim::kIdle);
            else
                play(anim::kDances[engine().random().Range(0, 3)]);
            break;
        case PlayerState::FinalRunning:
            play(anim::kRun);
            break;
        case PlayerState::FinalJumpStart:
            height = JumpHeight(level->tuning.maxHeight, totalFinalJumpDuration);
            // The final jump uses the same 0.4 take-off share as FinalStageState: a 1 s jump plays
            // the clip at about 0.67.
            speed(kJumpStartClip / (0.4 * totalFinalJumpDuration));
            fade(anim::kJumpStart, std::min(0.05 * totalFinalJumpDuration, 0.1));
            break;
        case PlayerState::FinalJumpMiddle:
            speed(1);
            fade(anim::kJumpMidAir, std::min(0.05 * totalFinalJumpDuration, 0.1));
            break;
        case PlayerState::FinalJumpEnd:
            // Sits in Enter, so it is reported once per landing however many frames the landing
            // lasts.
            link->OnFinalJumpLanded();
            speed(kJumpLandClip / std::min(0.1 * totalFinalJumpDuration, 0.5));
            fade(anim::kJumpLand, std::min(0.05 * totalFinalJumpDuration, 0.1));
            break;
        case PlayerState::Failed:
            speed(1);
            play(anim::kIdle);
            break;
        case PlayerState::Flying:
            if (old != PlayerState::FlyingPaused) {
                PutOnWings();
                fade(anim::kFlying, 0.3);
                speed(1);
            }
            break;
        default:
            throw std::invalid_argument("PlayerState out of range");
    }
}

// Keeps the local transforms that a resurrection moves the limbs back to. Later calls change
// nothing, so a fallen pose cannot overwrite them.
void PlayerController::RecordPose() {
    recordPosePending_ = false;
    if (poseRecorded_)
        return;
    poseRecorded_ = true;
    for (Collider* c : colliders) {
        initialPositions[c] = c->transform().localPosition;
        initialRotations[c] = c->transform().localRotation;
    }
}

void PlayerController::PutOnWings() {
    if (equipment)
        return;
    // Cats and people share the runner's bones, so the wings sit the same on both.
    Transform* hips = spine;
    // `spine` may be the wanted bone itself or an ancestor of it; if the lookup finds nothing, the
    // wings hang on `spine`.
    if (spine && spine->gameObject().name != "spine.001")
        if (Transform* t = spine->Find("spine.001"))
            hips = t;
    equipment = wingsTemplate ? &wingsTemplate(engine(), hips) : &BuildDefaultWings(engine(), hips);
    equipment->transform().localPosition = Vec3(0, 0.014f, -0.219f);
}

// --- the error blink

void PlayerController::OnWrongNoteStepped() {
    // The handle is nonzero while a blink runs, so further wrong steps during it are ignored.
    if (blink_)
        return;
    blink_ = StartRoutine(ErrorBlink());
}

// The error material shows through both waits, but `errorState` is raised only for the second, and
// only if the player can die. With the link's defaults that is 0.2 s of colour, with the flag set
// in the last 0.1 s.
Routine PlayerController::ErrorBlink() {
    if (errorMaterial)
        for (auto& [r, materials] : renderers)
            r->sharedMaterial = errorMaterial;
    co_await WaitSeconds{link->ErrorEnterDuration()};
    if (level && level->PlayerCanDie())
        errorState = true;
    co_await WaitSeconds{link->ErrorStayDuration()};
    RestoreMaterials();
    errorState = false;
    // Cleared last, which lets the next wrong step start a new blink.
    blink_ = 0;
}

void PlayerController::RestoreMaterials() {
    for (auto& [r, materials] : renderers)
        if (!materials.empty())
            r->sharedMaterial = materials.front();
}

// --- moving

float PlayerController::AxisFraction(Vec2 px) const {
    // A fraction of the screen, so a drag means the same at any resolution: 540 of 1080 pixels is
    // 0.5. A screen without size gives 0.
    if (vertical())
        return Screen::height() > 0 ? px.y / float(Screen::height()) : 0.f;
    return Screen::width() > 0 ? px.x / float(Screen::width()) : 0.f;
}

float PlayerController::ForwardFromClock() const {
    // Callers must have a loaded song; Move checks this on entry.
    const midi::SongPlayer& p = *song();
    double tick = p.CurrentTickExact();
    if (MusicLoop::audioOffsetMs != 0 && p.honourTempo) {
        // The offset is in real time and is scaled to song time: 100 ms at speed 1.5 moves the
        // character back by 150 ms of song. Near the start the result is held at zero.
        const double ms = p.PositionMs() - double(MusicLoop::audioOffsetMs) * p.Speed();
        tick = p.GetSong()->TickAt(std::max(0.0, ms));
    }
    return float(double(level->effectiveUnitsPerTick()) * tick);
}

void PlayerController::SteerWithKeys(float dt) {
    const Input& in = engine().input();
    float dir = in.steerAxis();
    const bool pos = vertical() ? (in.GetKey(Key::Up) || in.GetKey(Key::W))
                                : (in.GetKey(Key::Right) || in.GetKey(Key::D));
    const bool neg = vertical() ? (in.GetKey(Key::Down) || in.GetKey(Key::S))
                                : (in.GetKey(Key::Left) || in.GetKey(Key::A));
    // Opposite keys cancel out. The sum with the axis is clamped below, so using both at once is
    // no faster than one.
    dir += float(pos) - float(neg);
    if (dir == 0)
        return;
    const float half = extent() / 2;
    // Writes the same target that dragging uses, so a touch that follows continues from where the
    // keys left off.
    drag.targetPos =
        std::clamp(drag.targetPos + std::clamp(dir, -1.f, 1.f) * keySteerSpeed * dt, -half, half);
}

float PlayerController::Sideways(float x, float z, float dt) {
    if (link->InstrumentPickerOpen())
        return x;
    const ControlType scheme = level->tuning.controlType;
    if (level->AutoPlay()) {
        if (scheme == ControlType::Vertical)
            return x;
        const AnimationCurve* path = link->AutoPilotCurve();
        // Closes half the remaining distance to the path each frame.
        return path && !path->empty() ? x + (path->Evaluate(z) - x) * 0.5f : x;
    }
    if (scheme == ControlType::Swipe) {
        const Input& in = engine().input();
        if (in.GetKeyDown(Key::Left) || in.GetKeyDown(Key::A))
            swipePos = std::max(-1, swipePos - 1);
        if (in.GetKeyDown(Key::Right) || in.GetKeyDown(Key::D))
            swipePos = std::min(1, swipePos + 1);
        // Three lanes at -1, 0 and 1, the outer ones half the playable width from the middle. A
        // fifth of the distance is covered per frame: with width 6, going from 0 to the right lane
        // at 3 gives 0.6, then 1.08.
        return x + (level->tuning.playableWidth * float(swipePos) * 0.5f - x) * 0.2f;
    }
    // In this scheme the player steers height, which Move handles, and x stays on the centre line.
    if (scheme == ControlType::Vertical)
        return 0;
    const Touch* touch = engine().input().FindTouch(0);
    if (touch && touch->phase != TouchPhase::Ended && touch->phase != TouchPhase::Canceled)
        return DragTo(drag, AxisFraction(touch->position), effectiveSensitivity() * extent() * 3,
                      extent());
    // Keys steer only when no finger is down. The target is returned either way, so the character
    // holds its place after release.
    SteerWithKeys(dt);
    return drag.targetPos;
}

void PlayerController::Move() {
    if (!level || !song() || !song()->GetSong())
        return;
    const Time& time = engine().time();
    const float dt = float(time.deltaTime);
    // Steering and the heading use unscaled time, which keeps running when game time is slowed or
    // stopped.
    const float udt = float(time.unscaledDeltaTime);
    Transform& t = transform();
    const Vec3 start = t.position();
    Vec3 pos = start;
    Quat rot = t.rotation();
    midi::SongPlayer& p = *song();

    const Touch* touch = engine().input().FindTouch(0);
    const bool held =
        touch && touch->phase != TouchPhase::Ended && touch->phase != TouchPhase::Canceled;
    if (touch && touch->phase == TouchPhase::Began) {
        // Anchors the drag at the current target, so the character does not jump to the finger
        // when it touches down.
        drag.touchStartMouse = AxisFraction(touch->position);
        drag.touchStartPos = drag.targetPos;
    }

    // Forward and height.
    if (IsFinalState(state)) {
        // The song's clock is not used here; position builds up from the stage's own speed, and
        // the arc follows the progress FinalStageState has just stored.
        pos.z += level->currentFinalStageSpeed * dt;
        pos.y = height * jumpCurve.Evaluate(jumpProgress);
    } else if (state == PlayerState::Dying) {
    } else if (state == PlayerState::Finished && level->isInFinalStage) {
        // Won on the final stage, past where the song's clock would put it: it stays.
    } else if (state == PlayerState::BeforeStart) {
        pos.z += tempoTraversalSpeed * dt;
    } else {
        if (p.IsPlaying() && !p.IsPaused()) {
            // Set outright, not added to, so the character stays in step with the music after a
            // slow frame. While paused z is left alone.
            pos.z = ForwardFromClock();
            if (projection)
                projection->SetPosition(Vec3(0, 0, pos.z));
        }
        // Height is the steered axis in this scheme, so neither the jump arc nor the flight curve
        // applies.
        if (vertical()) {
            if (level->AutoPlay()) {
                const AnimationCurve* path = link->AutoPilotCurve();
                if (path && !path->empty())
                    pos.y += (path->Evaluate(pos.z) - pos.y) * 0.5f;
            } else if (held) {
                pos.y = DragTo(drag, AxisFraction(touch->position),
                               effectiveSensitivity() * extent() * 3, extent());
            } else {
                SteerWithKeys(udt);
                pos.y = drag.targetPos;
            }
        } else {
            switch (state) {
                case PlayerState::None:
                case PlayerState::Idle:
                case PlayerState::Running:
                    pos.y = 0;
                    break;
                case PlayerState::JumpStart:
                case PlayerState::JumpMiddle:
                case PlayerState::JumpEnd:
                    pos.y = height * jumpCurve.Evaluate(jumpProgress);
                    break;
                case PlayerState::Flying:
                    // The flight curve is keyed by tick, while the auto-play path is keyed by z.
                    if (const AnimationCurve* flight = link->MidAirCurve();
                        flight && !flight->empty())
                        pos.y = flight->Evaluate(float(p.CurrentTickExact()));
                    break;
                // Other states keep their height, so pausing in mid-jump leaves the character in
                // the air.
                default:
                    break;
            }
        }
    }

    // Sideways and turning.
    bool steer = false, turn = false;
    switch (state) {
        case PlayerState::Running:
        case PlayerState::JumpStart:
        case PlayerState::JumpMiddle:
        case PlayerState::JumpEnd:
            // Runs before the new position is written at the end, so the transform still holds
            // last frame's place.
            link->UpdateNote();
            steer = turn = true;
            break;
        case PlayerState::FinalJumpStart:
        case PlayerState::FinalJumpMiddle:
        case PlayerState::FinalJumpEnd:
        case PlayerState::BeforeStart:
        case PlayerState::Flying:
            steer = turn = true;
            break;
        case PlayerState::FinalRunning:
            // Set every frame, since entering this state starts the run clip without choosing its
            // speed.
            if (animator)
                animator->speed = level->tuning.runAnimationSpeed / 100.f;
            steer = turn = true;
            break;
        case PlayerState::Paused:
            // The player may still line up sideways during a pause, but the character does not
            // turn.
            steer = true;
            break;
        default:
            break;
    }
    if (steer)
        pos.x = Sideways(pos.x, pos.z, udt);
    if (turn && !vertical() && !level->VrMode() && udt > 0) {
        // Heading is the angle of this frame's movement, zero being straight ahead. It is limited
        // to 45 degrees and doubled to make the turn visible: 1 sideways per 10 forward is 5.7
        // degrees and shows as about 11.4.
        const float dx = (pos.x - start.x) / udt, dz = (pos.z - start.z) / udt;
        if (dx != 0 || dz != 0) {
            const float heading = glm::degrees(std::atan2(dx, dz));
            const float yaw = 2 * std::clamp(heading, -45.f, 45.f);
            const Vec3 e = glm::degrees(glm::eulerAngles(rot));
            const Quat target = Euler(e.x, yaw, e.z);
            // A quarter of the way per frame at 60 fps; the clamp stops a frame longer than 1/15 s
            // from overshooting.
            rot = glm::slerp(rot, target, std::clamp(dt * kTargetFrameRate * 0.25f, 0.f, 1.f));
        }
    }
    t.SetPosition(pos);
    t.SetRotation(rot);
}

void PlayerController::LateUpdate() {
    // ChooseState uses `link` unchecked, so the fallback made in Start is repeated here.
    if (!link)
        link = &Quiet();
    state = ChooseState();
    ApplyStateChange();
    Move();
}

// Assembles the rig, ragdoll, animator and controller. The ragdoll must be in place before the
// controller's Start, which collects its bodies and colliders from the children. A null `link` is
// allowed, as Start replaces it with the quiet one.
PlayerController& CreatePlayerCharacter(Engine& engine, LevelController* level, PlayLink* link,
                                        Vec3 at, Transform* parent, bool cat, int number) {
    CharacterRig rig = characters::Build(engine, cat, number, parent, "Player");
    rig.root->tag = "Player";
    rig.root->transform().SetPosition(at);
    BuildRagdoll(rig);
    RunnerAnimator& animator = rig.root->AddComponent<RunnerAnimator>();
    animator.rig = rig;
    PlayerController& c = rig.root->AddComponent<PlayerController>();
    c.level = level;
    c.link = link;
    c.animator = &animator;
    c.spine = rig.spine;
    // The point the first-person view rides on: ahead of the face, so the swinging arms stay
    // behind the lens.
    if (rig.head)
        engine.CreateObject(cat ? PlayCameras::kCatFpsBone : PlayCameras::kFpsBone, rig.head)
            .transform()
            .localPosition = Vec3(0, 0.1f, 0.55f);
    // Worn during a wrong-note blink; ErrorBlink swaps it in on the renderers collected in Start.
    c.errorMaterial = MakeMaterial("Error", Color(1, 0.15f, 0.15f, 1));
    c.errorMaterial->emission = Color(0.6f, 0, 0, 1);
    return c;
}

}  // namespace zv
