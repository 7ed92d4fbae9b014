// How a level's mode, the player's profile and the remote settings shape play, as one plain
// value: the level controller's mode and flag properties read it, and tests build it from a
// record, a profile and remote values without a scene.
#pragma once
#include "core/enums.h"
#include "core/level_info.h"
#include "track/level_tuning.h"

namespace zv {

struct UserSettingsData;

// The remote settings the rules read (the game reads some of them once per run).
struct RemoteRules {
    bool optionGates = true;
    bool finalStage = true;
    bool shouldDieImmediately = false;
    float difficulty = 1;
    float pianoTilesSpeed = 1;
};

struct LevelRules {
    // The level's mode as played: the default when the player switched its mode off.
    LevelMode mode = LevelMode::Default;
    LevelInfoType levelInfoType = LevelInfoType::Remote;
    LevelDifficulty hardness = LevelDifficulty::Medium;
    // From the profile.
    int numberOfCompletes = 0;
    bool autopilot = false, focusMode = false, backgroundTracks = false;
    float playSpeed = 1;
    // From the tuning the mode and the world left.
    ControlType controlType = ControlType::Default;
    bool tuningDisablesFinal = false;
    float firstLevelSpeed = 0.85f;
    RemoteRules remote;

    static LevelRules From(const LevelInfo& level, bool defaultModeDisabled,
                           const UserSettingsData& profile, const LevelTuning& tuning,
                           const RemoteRules& remote);

    bool PianoTiles() const { return mode == LevelMode::PianoTiles; }
    bool VrMode() const { return mode == LevelMode::VrMode; }
    bool ZigZag() const { return mode == LevelMode::ZigZag; }
    bool HasRealMusic() const { return mode == LevelMode::RealMusic; }
    bool Modded() const { return mode != LevelMode::Default && mode != LevelMode::RealMusic; }
    bool IsUserLevel() const { return levelInfoType == LevelInfoType::UserDefined; }
    bool FirstPlay() const { return numberOfCompletes == 0; }
    bool PlayerCanDie() const { return numberOfCompletes > 0; }
    bool AutoPilot() const { return autopilot; }
    bool AutoPlay() const { return PianoTiles() || AutoPilot(); }
    bool ZenMode() const { return focusMode; }
    bool ShowBackgroundEvents() const { return backgroundTracks && !Modded(); }
    bool KeepMonotonous() const {
        return controlType != ControlType::Default && controlType != ControlType::BeatSwipe;
    }
    bool ShouldHideDiamonds() const { return ZenMode(); }
    bool ShouldHideStars() const { return IsUserLevel(); }
    bool ShouldHideMidAir() const { return ZenMode() || FirstPlay() || IsUserLevel() || Modded(); }
    bool ShouldHideOptions() const {
        return ZenMode() || FirstPlay() || !remote.optionGates || IsUserLevel() || Modded();
    }
    bool ShouldDisableFinal() const {
        return ZenMode() || FirstPlay() || !remote.finalStage || IsUserLevel() ||
               (controlType != ControlType::Default && controlType != ControlType::ZigZag) ||
               tuningDisablesFinal;
    }
    bool ShouldDieImmediately() const { return remote.shouldDieImmediately; }
    // The multiplier needs diamonds to multiply; the countdown a run of ten seconds.
    bool ShouldHideMultiplier(int diamonds) const {
        return diamonds == 0 || numberOfCompletes < 2 || ZenMode() || IsUserLevel();
    }
    bool ShouldHideCountdown(double positionMs) const {
        return numberOfCompletes < 2 || positionMs < 10'000.0;
    }
    int numberOfStars() const { return IsUserLevel() ? 0 : 3; }
    // A star-trail run with stars to count ends on the end-of-level panel, which counts them
    // and restarts the level, in place of the result screen.
    bool ShowsEndPanel() const { return mode == LevelMode::StarTrail && numberOfStars() > 0; }
    float Difficulty() const {
        return hardness == LevelDifficulty::Insane ? 1.8f : remote.difficulty;
    }
    float MidiPlayerSpeed() const {
        float speed = playSpeed;
        if (PianoTiles())
            speed *= remote.pianoTilesSpeed;
        if (FirstPlay() && !HasRealMusic())
            speed *= firstLevelSpeed;
        return speed;
    }
};

}  // namespace zv
