/*
 * Checks the rules that turn a level record, a player profile, remote settings and a tuning into
 * answers such as which parts are hidden, how fast the song plays and which controls apply. Most
 * tests ask a `LevelController` made by `Level`, changing its record, profile or tuning between
 * questions, and the last one asks `LevelRules` without a scene. The controller is replaced on
 * each call of `Level`, so a reference from an earlier call must not be used after a later one.
 * Some answers are kept in static state, which the fixture resets around each test.
 */
#include <gtest/gtest.h>

#include "core/user_settings.h"
#include "level_fixture.h"
#include "play/level_rules.h"

namespace zv {
namespace {

// Supplies controllers for a one-note song. The rules are the subject here, so in most tests the
// song is neither loaded nor laid out.
class ModeProperties : public testing::LevelFixture {
  protected:
    LevelController& Level(LevelMode m, int completes = 3) {
        LevelInfo l = Catalogue(testing::SongBytes({{{0, 60}}}));
        l.mode = m;
        player().numberOfCompletes = completes;
        // A speed other than 1 makes the profile's share visible in the result: with a mode factor
        // of 0.85 the song plays at 1.2 * 0.85 = 1.02.
        player().playSpeed = 1.2f;
        LevelController& c = NewController(l);
        return c;
    }
};

TEST_F(ModeProperties, ModeFirstPlayZenAndUserLevelDecideWhatIsShown) {
    // Inputs come first and expected answers after them, and the rows are filled by position, so a
    // new field has to be added at the same place in each row.
    struct Case {
        const char* name;
        LevelMode mode;
        bool defaultDisabled = false;
        int completes = 3;
        bool zen = false, user = false, autopilot = false;
        // expected
        LevelMode effective;
        bool modded, firstPlay, autoPlay, hideMidAir, hideOptions, disableFinal;
        float speedFactor;
        ControlType control;
    };
    // Rows are best read in pairs. Piano tiles played as default gives the same answers as the
    // returning player, while real music keeps its own mode and controls under the same switch. A
    // first play slows the default mode to 0.85 but leaves real music at 1.
    const Case cases[] = {
        {"first play", LevelMode::Default, false, 0, false, false, false, LevelMode::Default, false,
         true, false, true, true, true, 0.85f, ControlType::Default},
        {"returning player", LevelMode::Default, false, 3, false, false, false, LevelMode::Default,
         false, false, false, false, false, false, 1, ControlType::Default},
        {"piano tiles", LevelMode::PianoTiles, false, 3, false, false, false, LevelMode::PianoTiles,
         true, false, true, true, true, true, 0.85f, ControlType::Tap},
        {"piano tiles played as default", LevelMode::PianoTiles, true, 3, false, false, false,
         LevelMode::Default, false, false, false, false, false, false, 1, ControlType::Default},
        {"real music is never downgraded", LevelMode::RealMusic, true, 0, false, false, false,
         LevelMode::RealMusic, false, true, false, true, true, true, 1, ControlType::BeatSwipe},
        {"real music, returning", LevelMode::RealMusic, false, 3, false, false, false,
         LevelMode::RealMusic, false, false, false, false, false, true, 1, ControlType::BeatSwipe},
        {"zig-zag keeps its final stage", LevelMode::ZigZag, false, 3, false, false, false,
         LevelMode::ZigZag, true, false, false, true, true, false, 1, ControlType::ZigZag},
        {"vr", LevelMode::VrMode, false, 3, false, false, false, LevelMode::VrMode, true, false,
         false, true, true, false, 1, ControlType::Default},
        {"zen", LevelMode::Default, false, 3, true, false, false, LevelMode::Default, false, false,
         false, true, true, true, 1, ControlType::Default},
        {"user level", LevelMode::Default, false, 3, false, true, false, LevelMode::Default, false,
         false, false, true, true, true, 1, ControlType::Default},
        {"autopilot", LevelMode::Default, false, 3, false, false, true, LevelMode::Default, false,
         false, true, false, false, false, 1, ControlType::Default},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LevelController& c = Level(k.mode, k.completes);
        player().focusMode = k.zen;
        player().autopilot = k.autopilot;
        if (k.user)
            c.levelInfo.levelInfoType = LevelInfoType::UserDefined;
        // Set in each case, also when false, because the choice outlives the controller and could
        // otherwise carry over from an earlier row.
        c.SetDefaultModeDisabled(k.defaultDisabled);
        // Writes the control scheme into the tuning. It has to run before the checks, since
        // `ShouldDisableFinal` looks at the scheme as well as the mode.
        c.ApplyModeControlAndGeometry();
        EXPECT_EQ(c.LevelInfoMode(), k.effective);
        EXPECT_EQ(c.Modded(), k.modded);
        EXPECT_EQ(c.FirstPlay(), k.firstPlay);
        EXPECT_EQ(c.PlayerCanDie(), !k.firstPlay);
        EXPECT_EQ(c.AutoPlay(), k.autoPlay);
        EXPECT_EQ(c.ShouldHideMidAir(), k.hideMidAir);
        EXPECT_EQ(c.ShouldHideOptions(), k.hideOptions);
        EXPECT_EQ(c.ShouldDisableFinal(), k.disableFinal);
        // Diamonds depend on zen alone and stars on the level being a player's own, so these
        // expectations reuse the inputs and need no columns.
        EXPECT_EQ(c.ShouldHideDiamonds(), k.zen);
        EXPECT_EQ(c.ShouldHideStars(), k.user);
        EXPECT_EQ(c.numberOfStars(), k.user ? 0 : 3);
        EXPECT_EQ(c.tuning.controlType, k.control);
        EXPECT_FLOAT_EQ(c.MidiPlayerSpeed(), 1.2f * k.speedFactor);
        // The layout sees the same answers.
        const LayoutModes m = c.CurrentLayoutModes();
        EXPECT_EQ(m.hideOptions, k.hideOptions);
        EXPECT_EQ(m.disableFinal, k.disableFinal);
        EXPECT_EQ(m.pianoTiles, k.effective == LevelMode::PianoTiles);
        EXPECT_EQ(m.autoPlay, k.autoPlay);
    }
}

// Only a star-trail run with stars to count ends on the end-of-level panel.
TEST_F(ModeProperties, AStarTrailLevelWithStarsEndsOnTheEndPanel) {
    struct Case {
        const char* name;
        LevelMode mode;
        bool user, defaultDisabled, endPanel;
    };
    // Each of the last three rows changes one input of the first: the level's owner, the
    // default-mode switch or the mode. Any one of them is enough to lose the end panel.
    for (const Case& k :
         {Case{"star trail", LevelMode::StarTrail, false, false, true},
          Case{"star trail of a player", LevelMode::StarTrail, true, false, false},
          Case{"star trail played as default", LevelMode::StarTrail, false, true, false},
          Case{"default", LevelMode::Default, false, false, false}}) {
        SCOPED_TRACE(k.name);
        LevelController& c = Level(k.mode);
        if (k.user)
            c.levelInfo.levelInfoType = LevelInfoType::UserDefined;
        c.SetDefaultModeDisabled(k.defaultDisabled);
        EXPECT_EQ(c.ShowsEndPanel(), k.endPanel);
    }
}

TEST_F(ModeProperties, DefaultModeSwitchIsPerLevelAndForThisRunOnly) {
    LevelController& c = Level(LevelMode::PianoTiles);
    // Copied by value, because the next call of `Level` destroys the controller that owns the
    // record.
    const std::string id = c.levelInfo.localId;
    c.SetDefaultModeDisabled(true);
    EXPECT_TRUE(c.DefaultModeDisabled());
    LevelController& other = Level(LevelMode::PianoTiles);
    EXPECT_FALSE(other.DefaultModeDisabled());
    // The choice is stored under `localId`: the new controller does not see it until it carries
    // the same id, and then finds it although it never set it.
    other.levelInfo.localId = id;  // the same level in a later scene load
    EXPECT_TRUE(other.DefaultModeDisabled());
    other.SetDefaultModeDisabled(false);
    EXPECT_EQ(other.LevelInfoMode(), LevelMode::PianoTiles);
}

TEST_F(ModeProperties, BackgroundTracksOnlyOutsideSpecialModes) {
    player().backgroundTracks = true;
    EXPECT_TRUE(Level(LevelMode::Default).ShowBackgroundEvents());
    // Real music counts as an ordinary mode here, unlike blocks. The profile switch is needed as
    // well, as the last check shows.
    EXPECT_TRUE(Level(LevelMode::RealMusic).ShowBackgroundEvents());
    EXPECT_FALSE(Level(LevelMode::Blocks).ShowBackgroundEvents());
    player().backgroundTracks = false;
    EXPECT_FALSE(Level(LevelMode::Default).ShowBackgroundEvents());
}

TEST_F(ModeProperties, MultiplierAndCountdownNeedARunWithDiamonds) {
    LevelController& c = Level(LevelMode::Default, 5);
    EXPECT_TRUE(c.ShouldHideMultiplier());  // no diamonds yet, whatever the mode
    // With 5 completions and 3 diamonds both conditions of the multiplier are met; dropping to 1
    // completion hides it again although the diamonds remain.
    c._diamonds = 3;
    EXPECT_FALSE(c.ShouldHideMultiplier());
    player().numberOfCompletes = 1;
    EXPECT_TRUE(c.ShouldHideMultiplier());
    EXPECT_TRUE(c.ShouldHideCountdown());
    player().numberOfCompletes = 5;
    EXPECT_TRUE(c.ShouldHideCountdown());  // under 10 s of song
    c.LoadMidiFile();
    songPlayer.Play();
    // Moves the song straight to 12 s, past the 10 s limit, so that the time condition changes
    // while the completions stay at 5.
    songPlayer.SetTimeMs(12'000);
    EXPECT_FALSE(c.ShouldHideCountdown());
}

TEST_F(ModeProperties, RemoteSwitchesAndDifficultyAreReadOncePerRun) {
    UseRemote(
        R"({"OPTION_GATES": false, "FINAL_STAGE": false, "DIFFICULTY": 3, "PIANO_TILES_SPEED": 0.5})");
    LevelController& c = Level(LevelMode::Default);
    EXPECT_TRUE(c.ShouldHideOptions());
    EXPECT_TRUE(c.ShouldDisableFinal());
    EXPECT_FLOAT_EQ(c.Difficulty(), 3);
    // A level with its own hardness ignores the remote number: 1.8 is returned although 3 was
    // fetched.
    c.levelInfo.hardness = LevelDifficulty::Insane;
    EXPECT_FLOAT_EQ(c.Difficulty(), 1.8f);

    // Seven hours are added to the test's clock, so the second fetch takes the new values instead
    // of the cached ones. That file leaves out the option switch, which therefore returns to its
    // default.
    now += 7 * 3600;  // past the fetch cache
    Restart();
    UseRemote(R"({"DIFFICULTY": 0.5})");
    LevelController& later = Level(LevelMode::Default);
    EXPECT_FALSE(later.ShouldHideOptions());  // switches are read at each use
    EXPECT_FLOAT_EQ(later.Difficulty(), 3);   // the first read of the run holds
    // The difficulty read earlier is held in static state shared by all controllers, so even a new
    // one still answers 3. Clearing that state makes the next call read 0.5.
    LevelController::ResetStatics();
    EXPECT_FLOAT_EQ(later.Difficulty(), 0.5f);
    later.levelInfo.hardness = LevelDifficulty::Insane;
    EXPECT_FLOAT_EQ(later.Difficulty(), 1.8f);
}

TEST_F(ModeProperties, AWorldOrAControlSchemeCanTurnTheFinalStageOff) {
    LevelController& c = Level(LevelMode::Default);
    EXPECT_FALSE(c.ShouldDisableFinal());
    // The tuning flag turns the final stage off by itself, with mode and controls unchanged. It is
    // cleared again so that the loop tests the schemes alone.
    c.tuning.shouldDisableFinal = true;
    EXPECT_TRUE(c.ShouldDisableFinal());
    c.tuning.shouldDisableFinal = false;
    for (ControlType t :
         {ControlType::Swipe, ControlType::Vertical, ControlType::Tap, ControlType::BeatSwipe}) {
        // Written directly into the tuning, because applying the mode would put the default scheme
        // back. All four schemes rule out the final stage, but `KeepMonotonous` holds for the
        // first three and not for beat swipe.
        c.tuning.controlType = t;
        EXPECT_TRUE(c.ShouldDisableFinal()) << EnumText(t);
        EXPECT_TRUE(c.KeepMonotonous() == (t != ControlType::BeatSwipe)) << EnumText(t);
    }
}

TEST_F(ModeProperties, ModeGeometryNarrowsThePianoAndZigZagTracks) {
    LevelController& p = Level(LevelMode::PianoTiles);
    p.ApplyModeControlAndGeometry();
    EXPECT_FLOAT_EQ(p.tuning.playableWidth, 4.5f);
    // The width is a quarter of the playable width, 4.5 / 4 = 1.125, and the start is twice as
    // wide as the playable part, 2 * 4.5 = 9.
    EXPECT_FLOAT_EQ(p.tuning.width, 1.125f);
    EXPECT_FLOAT_EQ(p.tuning.unitsPerMillisecond, 0.02f);
    EXPECT_FLOAT_EQ(p.startWidth(), 9);
    LevelController& z = Level(LevelMode::ZigZag);
    z.ApplyModeControlAndGeometry();
    EXPECT_FLOAT_EQ(z.tuning.playableWidth, 2.8f);
    EXPECT_FLOAT_EQ(z.tuning.initialSpace, 20);
    EXPECT_FLOAT_EQ(z.tuning.gutterZ, 0);
}

// The rules are a plain value: a record, a profile, a tuning and remote values, no scene.
TEST_F(ModeProperties, RulesAreAPlainValueOfRecordProfileAndRemoteSettings) {
    LevelInfo level;
    level.mode = LevelMode::PianoTiles;
    UserSettingsData profile;
    profile.numberOfCompletes = 3;
    profile.playSpeed = 1.5f;
    LevelTuning tuning;
    RemoteRules remote;
    remote.pianoTilesSpeed = 0.5f;
    remote.difficulty = 1.2f;

    LevelRules r = LevelRules::From(level, false, profile, tuning, remote);
    EXPECT_TRUE(r.PianoTiles());
    EXPECT_TRUE(r.AutoPlay());
    // The profile's speed times the remote factor for piano tiles: 1.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(r.MidiPlayerSpeed(), 0.75f);
    EXPECT_FLOAT_EQ(r.Difficulty(), 1.2f);
    // The second argument is the default-mode switch; with it set, the same record yields default
    // rules.
    EXPECT_EQ(LevelRules::From(level, true, profile, tuning, remote).mode, LevelMode::Default);

    level.mode = LevelMode::Default;
    level.hardness = LevelDifficulty::Insane;
    // The rules are made anew after each change of the inputs, here with a fixed hardness whose
    // 1.8 takes precedence over the remote 1.2.
    r = LevelRules::From(level, false, profile, tuning, remote);
    EXPECT_FLOAT_EQ(r.Difficulty(), 1.8f);
    EXPECT_FALSE(r.ShouldHideOptions());
    EXPECT_FALSE(r.ShouldDisableFinal());
    EXPECT_TRUE(r.ShouldHideMultiplier(0));
    EXPECT_FALSE(r.ShouldHideMultiplier(10));
    // Diamonds and song time are passed in as arguments, since they change during a run. The times
    // of 9 s and 11 s lie on either side of the 10 s limit.
    EXPECT_TRUE(r.ShouldHideCountdown(9'000));
    EXPECT_FALSE(r.ShouldHideCountdown(11'000));

    // Either remote switch can take its part away from a level that had just been allowed both.
    remote.optionGates = false;
    remote.finalStage = false;
    r = LevelRules::From(level, false, profile, tuning, remote);
    EXPECT_TRUE(r.ShouldHideOptions());
    EXPECT_TRUE(r.ShouldDisableFinal());
}

}  // namespace
}  // namespace zv
