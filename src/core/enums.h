// The enumerations that several subsystems share. Their numbers are stored in the
// profile, the catalogue data and JSON, so they never change. Each has one table of its
// values' names (`EnumNames`): the only way a value is named, parsed or checked.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/enum_names.h"

namespace zv {

// Zero is a real value here, so a zero-initialised field reads as Remote.
enum class LevelInfoType : int { Remote = 0, UserDefined = 1 };

// A mode added here also needs a case in TutorialFor, which throws for a mode its switch does not
// list, and an entry in the name table below.
enum class LevelMode : int {
    Default = 0,
    PianoTiles = 1,
    VrMode = 2,
    Blocks = 3,
    Platformer = 4,
    Rails = 5,
    StarTrail = 6,
    RealMusic = 7,
    ZigZag = 8,
};

// Counting starts at 1, so a zeroed field is not a difficulty and DifficultyName throws for it.
enum class LevelDifficulty : int { Easy = 1, Medium = 2, Hard = 3, Insane = 4 };

enum class LevelExtra : int { Jetpack = 0, Underground = 1 };

// Bit flags: the genre bits live in LevelInfo::genres, the others name computed filters.
enum class MusicSection : int {
    None = 0,
    // A bit of its own, not the union of the others: HasFlags(Pop, All) is false, because 8 & 1 is
    // 0.
    All = 1,
    Classical = 2,
    Game = 4,
    Pop = 8,
    Edm = 16,
    MovieAndSeries = 32,
    Insane = 64,
    Favorites = 128,
    Unfinished = 256,
    Finished = 512,
    Retro = 1024,
    New = 2048,
    Modded = 4096,
};

// A scoped enumeration has no built-in bit operators, so these go through int. The result may be a
// number with no enumerator of its own, such as Pop | Edm = 24.
constexpr MusicSection operator|(MusicSection a, MusicSection b) {
    return MusicSection(int(a) | int(b));
}
constexpr MusicSection operator&(MusicSection a, MusicSection b) {
    return MusicSection(int(a) & int(b));
}
// True when every bit of `flags` is set in `set` (and `flags` is not empty).
constexpr bool HasFlags(MusicSection set, MusicSection flags) {
    // Demands all the bits, not just one. With set = Pop | Edm (24), asking for Edm (16) is true,
    // but asking for Pop | Retro (1032) leaves only 8 and is false. Without the test for zero,
    // None would match every set.
    return int(flags) != 0 && (int(set) & int(flags)) == int(flags);
}
// Every bit that names a genre stored in `genres`.
constexpr MusicSection kGenreBits = MusicSection::Classical | MusicSection::Game |
                                    MusicSection::Pop | MusicSection::Edm |
                                    MusicSection::MovieAndSeries | MusicSection::Retro;
// 8191 is 2^13 - 1, the thirteen bits from All (1) to Modded (4096). A new flag of 8192 would fall
// outside it until this number is raised.
constexpr MusicSection kAllSectionBits = MusicSection(8191);

enum class UserListType : int { New = 0, Trending = 1, OurPicks = 2 };

enum class DashboardTabMode : int { Levels = 0, UserLevels = 1 };

// Starts at 1, so 0 is no reward mode. ClaimGoal and ClaimTheme are 8 and 9 here but 7 and 8 in
// AudioNames, so the two must not be cast into each other.
enum class AdRewardMode : int {
    Skip = 1,
    Theme = 2,
    Resurrect = 3,
    Skin = 4,
    Song = 5,
    WinMultiplier = 6,
    Free200Diamonds = 7,
    ClaimGoal = 8,
    ClaimTheme = 9,
};

enum class AudioNames : int {
    SongSelect = 0,
    NotEnoughDiamonds = 1,
    SpendDiamonds = 2,
    PickDiamond = 3,
    EarnedStarUi = 4,
    PickStar = 5,
    MultiplyDiamond = 6,
    ClaimGoal = 7,
    ClaimTheme = 8,
};

// Blocks, Platformer and Rails are 4, 5 and 6 here but 3, 4 and 5 in LevelMode. Casting a mode to
// a theme would turn Platformer into Blocks.
enum class ThemeType : int {
    Default = 0,
    Winter = 1,
    City = 2,
    Summer = 3,
    Blocks = 4,
    Platformer = 5,
    Rails = 6,
    Country = 7,
    Rainbow = 8,
    Golden = 9,
    Space = 10,
    Auto = 11,
    Neon = 12,
};

enum class GoalType : int {
    LevelEditor = 0,
    VRMode = 1,
    ZenMode = 2,
    BackgroundTracks = 3,
    AutoPilot = 4,
    PianoTiles = 5,
};

// Numbered independently of LevelMode, even though a few values coincide (PianoTiles, StarTrail,
// ZigZag); TutorialFor does the conversion. It never returns FirstPlay or FlyMode, since no mode
// maps to them.
enum class TutorialType : int {
    FirstPlay = 0,
    PianoTiles = 1,
    FlyMode = 2,
    VrMode = 3,
    RailsMode = 4,
    BlocksMode = 5,
    StarTrailMode = 6,
    PlatformerMode = 7,
    ZigZagMode = 8,
};

enum class CollectibleType : int {
    Coin = 0,
    Diamond = 1,
    Star = 2,
    Operation = 3,
    DiamondMulti = 4,
    JetPack = 5,
};

// --- the names of each value (platform/engine/enum_names.h)

ZV_ENUM_NAMES(LevelInfoType, {LevelInfoType::Remote, "REMOTE"},
              {LevelInfoType::UserDefined, "USER_DEFINED"});
// Some texts recur in other tables: "BLOCKS" is mode 3 here and theme 4 in ThemeType. A name
// therefore identifies a value only together with its enumeration.
ZV_ENUM_NAMES(LevelMode, {LevelMode::Default, "DEFAULT"}, {LevelMode::PianoTiles, "PIANO_TILES"},
              {LevelMode::VrMode, "VR_MODE"}, {LevelMode::Blocks, "BLOCKS"},
              {LevelMode::Platformer, "PLATFORMER"}, {LevelMode::Rails, "RAILS"},
              {LevelMode::StarTrail, "STAR_TRAIL"}, {LevelMode::RealMusic, "REAL_MUSIC"},
              {LevelMode::ZigZag, "ZIG_ZAG"});
// DifficultyName reads this table, so an enumerator left out of it would throw there just like an
// invalid number.
ZV_ENUM_NAMES(LevelDifficulty, {LevelDifficulty::Easy, "EASY"}, {LevelDifficulty::Medium, "MEDIUM"},
              {LevelDifficulty::Hard, "HARD"}, {LevelDifficulty::Insane, "INSANE"});
ZV_ENUM_NAMES(LevelExtra, {LevelExtra::Jetpack, "JETPACK"},
              {LevelExtra::Underground, "UNDERGROUND"});
ZV_ENUM_NAMES(UserListType, {UserListType::New, "NEW"}, {UserListType::Trending, "TRENDING"},
              {UserListType::OurPicks, "OUR_PICKS"});
ZV_ENUM_NAMES(DashboardTabMode, {DashboardTabMode::Levels, "LEVELS"},
              {DashboardTabMode::UserLevels, "USER_LEVELS"});
ZV_ENUM_NAMES(AdRewardMode, {AdRewardMode::Skip, "SKIP"}, {AdRewardMode::Theme, "THEME"},
              {AdRewardMode::Resurrect, "RESURRECT"}, {AdRewardMode::Skin, "SKIN"},
              {AdRewardMode::Song, "SONG"}, {AdRewardMode::WinMultiplier, "WIN_MULTIPLIER"},
              {AdRewardMode::Free200Diamonds, "FREE_200_DIAMONDS"},
              {AdRewardMode::ClaimGoal, "CLAIM_GOAL"}, {AdRewardMode::ClaimTheme, "CLAIM_THEME"});
ZV_ENUM_NAMES(AudioNames, {AudioNames::SongSelect, "SONG_SELECT"},
              {AudioNames::NotEnoughDiamonds, "NOT_ENOUGH_DIAMONDS"},
              {AudioNames::SpendDiamonds, "SPEND_DIAMONDS"},
              {AudioNames::PickDiamond, "PICK_DIAMOND"},
              {AudioNames::EarnedStarUi, "EARNED_STAR_UI"}, {AudioNames::PickStar, "PICK_STAR"},
              {AudioNames::MultiplyDiamond, "MULTIPLY_DIAMOND"},
              {AudioNames::ClaimGoal, "CLAIM_GOAL"}, {AudioNames::ClaimTheme, "CLAIM_THEME"});
ZV_ENUM_NAMES(ThemeType, {ThemeType::Default, "DEFAULT"}, {ThemeType::Winter, "WINTER"},
              {ThemeType::City, "CITY"}, {ThemeType::Summer, "SUMMER"},
              {ThemeType::Blocks, "BLOCKS"}, {ThemeType::Platformer, "PLATFORMER"},
              {ThemeType::Rails, "RAILS"}, {ThemeType::Country, "COUNTRY"},
              {ThemeType::Rainbow, "RAINBOW"}, {ThemeType::Golden, "GOLDEN"},
              {ThemeType::Space, "SPACE"}, {ThemeType::Auto, "AUTO"}, {ThemeType::Neon, "NEON"});
// The enumerator is spelled VRMode, unlike VrMode in LevelMode and TutorialType, yet all three use
// the text "VR_MODE".
ZV_ENUM_NAMES(GoalType, {GoalType::LevelEditor, "LEVEL_EDITOR"}, {GoalType::VRMode, "VR_MODE"},
              {GoalType::ZenMode, "ZEN_MODE"}, {GoalType::BackgroundTracks, "BACKGROUND_TRACKS"},
              {GoalType::AutoPilot, "AUTO_PILOT"}, {GoalType::PianoTiles, "PIANO_TILES"});
ZV_ENUM_NAMES(TutorialType, {TutorialType::FirstPlay, "FIRST_PLAY"},
              {TutorialType::PianoTiles, "PIANO_TILES"}, {TutorialType::FlyMode, "FLY_MODE"},
              {TutorialType::VrMode, "VR_MODE"}, {TutorialType::RailsMode, "RAILS_MODE"},
              {TutorialType::BlocksMode, "BLOCKS_MODE"},
              {TutorialType::StarTrailMode, "STAR_TRAIL_MODE"},
              {TutorialType::PlatformerMode, "PLATFORMER_MODE"},
              {TutorialType::ZigZagMode, "ZIG_ZAG_MODE"});
// JetPack is "JET_PACK" with an underscore, while LevelExtra::Jetpack is "JETPACK"; the two texts
// are not interchangeable.
ZV_ENUM_NAMES(CollectibleType, {CollectibleType::Coin, "COIN"},
              {CollectibleType::Diamond, "DIAMOND"}, {CollectibleType::Star, "STAR"},
              {CollectibleType::Operation, "OPERATION"},
              {CollectibleType::DiamondMulti, "DIAMOND_MULTI"},
              {CollectibleType::JetPack, "JET_PACK"});

// "EASY", "MEDIUM", "HARD", "INSANE"; std::invalid_argument for any other value.
std::string DifficultyName(LevelDifficulty v);
// The tutorial a mode badge opens; none for Default and RealMusic.
// std::invalid_argument for a value that is not a mode.
std::optional<TutorialType> TutorialFor(LevelMode mode);

}  // namespace zv
