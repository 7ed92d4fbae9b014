/*
 * Copies the level record, profile, tuning and remote settings into one LevelRules value, so later
 * changes to those sources do not reach rules already built.
 */
#include "play/level_rules.h"

#include "core/user_settings.h"

namespace zv {

LevelRules LevelRules::From(const LevelInfo& level, bool defaultModeDisabled,
                            const UserSettingsData& profile, const LevelTuning& tuning,
                            const RemoteRules& remote) {
    LevelRules r;
    // With modes switched off, a ZigZag level is played as Default, but a RealMusic level keeps
    // its mode.
    r.mode =
        defaultModeDisabled && level.mode != LevelMode::RealMusic ? LevelMode::Default : level.mode;
    r.levelInfoType = level.levelInfoType;
    r.hardness = level.hardness;
    r.numberOfCompletes = profile.numberOfCompletes;
    r.autopilot = profile.autopilot;
    r.focusMode = profile.focusMode;
    r.backgroundTracks = profile.backgroundTracks;
    r.playSpeed = profile.playSpeed;
    r.controlType = tuning.controlType;
    r.tuningDisablesFinal = tuning.shouldDisableFinal;
    r.firstLevelSpeed = tuning.firstLevelSpeed;
    r.remote = remote;
    return r;
}

}  // namespace zv
