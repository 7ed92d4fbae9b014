/*
 * Plays out the end of an attempt: a loss, a win, or a revive that carries the attempt on. Losing
 * and winning each check the shared ended flag, then start a coroutine on the level controller
 * that updates the score and the game state before it waits for the username check and the panel.
 * A revive runs straight through instead: it clears the flags, then sends the character and the
 * song to the placement after the active region's note.
 */
#include "play/level_outcome.h"

#include <algorithm>
#include <cmath>

#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/midi/song_player.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/player_controller.h"
#include "play/score_controller.h"
#include "track/track_layout.h"

namespace zv {

LevelOutcome::LevelOutcome(LevelController& level, ScoreController& score, GameController& game)
    : level_(level), score_(score), game_(game) {}

PlayerController* LevelOutcome::Character() const {
    return character ? character : PlayerController::instance;
}

void LevelOutcome::PauseSong() {
    if (midi::SongPlayer* p = level_.midiFilePlayer; p && p->IsPlaying() && !p->IsPaused())
        p->Pause();
    // Tested apart from the song player, so the recorded track stops even when there is no player
    // or its song is already paused.
    if (level_.HasRealMusic() && pauseRecordedTrack)
        pauseRecordedTrack();
}

bool LevelOutcome::DestroyFallJoint() {
    if (!fallJoint_)
        return false;
    level_.engine().Destroy(*fallJoint_);
    // Cleared so that a second call returns false and does not destroy the same object twice.
    fallJoint_ = nullptr;
    return true;
}

// --- losing

void LevelOutcome::LoseLevel() {
    if (GameController::gameEnded)
        return;
    level_.StartRoutine(LoseSequence());
}

Routine LevelOutcome::LoseSequence() {
    score_.UpdateScore();
    level_.engine().SetTimeScale(1);
    game_.LoseLevel(true);
    if (level_.mode() != LevelControllerMode::Preview)
        game_.Shell().LevelFail(level_.levelInfo, game_.Duration());

    // Used only before the first wait below, so a character destroyed during a wait is not touched
    // when the routine resumes.
    PlayerController* c = Character();
    const ControlType control = level_.tuning.controlType;
    if (control == ControlType::Tap || control == ControlType::Vertical) {
        PauseSong();
        if (c) {
            const float back = control == ControlType::Tap ? kTapStepBack : kVerticalStepBack;
            Transform& t = c->transform();
            // The step is along z only, from where the character is now: a z of 100 goes to 94 in
            // tap mode and to 98 in vertical mode.
            tween::MoveZ(t, t.position().z - back, kStepBackSeconds).SetLink(t.gameObject());
        }
    } else {
        if (raiseFailCamera)
            raiseFailCamera(control == ControlType::Swipe ? FailCamera::RagdollFail
                                                          : FailCamera::Fail);
        // Released, the ragdoll falls; the song stops a moment later.
        if (c)
            c->isKinematic = false;
        co_await WaitSeconds{kPauseAfterFall};
        PauseSong();
    }
    co_await game_.Shell().CheckUsername();
    co_await game_.ShowLoseUI(true);
}

// --- winning

void LevelOutcome::WinLevel() {
    if (GameController::gameEnded)
        return;
    level_.StartRoutine(WinSequence());
}

Routine LevelOutcome::WinSequence() {
    if (PlayerController* c = Character(); c && successPs) {
        successPs->transform().SetPosition(c->transform().position() + 1.5f * c->transform().up());
        successPs->Play();
    }
    game_.Shell().PlayHaptic(os::HapticPreset::Success);
    if (raiseWinCamera)
        raiseWinCamera();
    if (hud)
        hud->SetActive(false);
    game_.WinLevel();
    score_.UpdateScore();
    UserSettings& s = game_.settings ? *game_.settings : UserSettings::Instance();
    // Read after game_.WinLevel() and sent only when the count is exactly 1, so a count of 2 or
    // more sends nothing.
    if (s.numberOfCompletes == 1)
        game_.Shell().SetUserProperty("finished_first_level", "true");
    co_await game_.Shell().CheckUsername();
    co_await game_.ShowWinUI(kWinPanelDelayMs);
}

// --- reviving

const MidiEventData* LevelOutcome::RevivePlacement() const {
    const TrackLayout& layout = level_.layout;
    const auto& planes = layout.planes;
    // Besides giving null for an empty level, this keeps size() - 1 below from wrapping round.
    if (planes.empty())
        return nullptr;
    // Regions were made in placement order after the start region, so the active region's
    // position in that order picks the placement that follows its note.
    const NoteRegion& active = layout.activeRegion;
    // Zero, the first placement, serves both the start region and an active region that matches no
    // placement.
    size_t k = 0;
    auto start = layout.noteRegionMap.find(-1);
    const bool onStart = start != layout.noteRegionMap.end() &&
                         start->second.startTicks == active.startTicks &&
                         start->second.nextIndex == active.nextIndex;
    if (!onStart)
        for (size_t i = 0; i < planes.size(); ++i) {
            auto r = layout.noteRegionMap.find(planes[i].listEvent().Index);
            if (r != layout.noteRegionMap.end() && r->second.startTicks == active.startTicks &&
                r->second.nextIndex == active.nextIndex) {
                // With three placements, a match at i = 1 gives k = 2, the third one; a match at i
                // = 2 gives 3, which the clamp below brings back to 2.
                k = i + 1;
                break;
            }
        }
    // On the last note there is no next one: it starts again there.
    return &planes[std::min(k, planes.size() - 1)];
}

void LevelOutcome::Resurrect() {
    GameController::gameStarted = false;
    GameController::gameEnded = false;
    GameController::failed = false;
    if (game_.losePanel)
        game_.losePanel->SetActive(false);
    if (raiseGameCamera)
        raiseGameCamera();
    DestroyFallJoint();

    const MidiEventData* placement = RevivePlacement();
    if (!placement) {
        log::Warning("revive: the level has no placements");
        return;
    }
    if (PlayerController* c = Character()) {
        c->resurrecting = true;
        tween::Move(c->transform(), placement->position, kReviveMoveSeconds)
            .SetLink(c->gameObject());
    }
    if (midi::SongPlayer* p = level_.midiFilePlayer) {
        const float u = level_.effectiveUnitsPerTick();
        // Distance back to ticks, with the fraction cut off: a z of 31.25 at 0.5 units per tick is
        // 62.5, so tick 62. Without a positive scale the song stays where it is.
        if (u > 0)
            p->SetTick(int64_t(placement->position.z / u));
    }
    if (level_.hud.introCanvas)
        level_.hud.introCanvas->SetActive(true);
}

}  // namespace zv
