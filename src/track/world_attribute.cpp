/*
 * Picks the world a level is played in, only reading the set it is given. Modes that follow the
 * player's theme get their entry by rotation over completed levels or by matching its type, with a
 * fallback entry when that one has no world. Themed modes prefer their own fixed world, which the
 * index form reports as -1; the world form therefore asks for the index first and looks at the
 * fixed worlds only after a -1.
 */
#include "track/world_attribute.h"

namespace zv {

namespace {

constexpr int kFallbackTheme = 1;

bool Usable(const WorldSet& worlds, int index) {
    return index >= 0 && size_t(index) < worlds.themes.size() &&
           worlds.themes[size_t(index)].attribute;
}

// The player's theme; -1 when it names no usable entry.
int ThemeOfPlayer(const WorldSet& worlds, const WorldChoiceInput& in) {
    if (in.activeTheme == ThemeType::Auto) {
        const int k =
            in.numberOfLevelsToSwitch > 0 ? in.numberOfCompletes / in.numberOfLevelsToSwitch : 0;
        // With 13 entries and 4 levels per switch, 50 completes give k = 12, and 12 % 12 = 0 wraps
        // round to index 1.
        const int others = int(worlds.themes.size()) - 1;
        // The automatic entry itself is never chosen by rotation.
        const int index = 1 + (others > 0 ? k % others : k);
        return Usable(worlds, index) ? index : -1;
    }
    for (size_t i = 0; i < worlds.themes.size(); ++i)
        if (worlds.themes[i].type == in.activeTheme)
            return Usable(worlds, int(i)) ? int(i) : -1;
    return -1;
}

const WorldPtr* FixedWorld(const WorldSet& worlds, LevelMode mode) {
    switch (mode) {
        case LevelMode::Blocks:
            return &worlds.blocksWorld;
        case LevelMode::Platformer:
            return &worlds.platformerWorld;
        case LevelMode::Rails:
            return &worlds.railsWorld;
        case LevelMode::StarTrail:
            return &worlds.starTrailWorld;
        default:
            return nullptr;
    }
}

int Fallback(const WorldSet& worlds) {
    if (Usable(worlds, kFallbackTheme))
        return kFallbackTheme;
    // A list too short for its fallback still gives the level a world.
    for (size_t i = 0; i < worlds.themes.size(); ++i)
        if (worlds.themes[i].attribute)
            return int(i);
    return -1;
}

}  // namespace

int ChooseThemeIndex(const WorldSet& worlds, const WorldChoiceInput& in) {
    switch (in.mode) {
        case LevelMode::Default:
        case LevelMode::PianoTiles:
        case LevelMode::VrMode:
        case LevelMode::ZigZag: {
            const int i = ThemeOfPlayer(worlds, in);
            return i >= 0 ? i : Fallback(worlds);
        }
        default:
            // A themed mode whose fixed world is null goes on to the theme fallback, so -1 can
            // also mean that no world exists.
            if (const WorldPtr* fixed = FixedWorld(worlds, in.mode); fixed && *fixed)
                return -1;
            return Fallback(worlds);
    }
}

WorldPtr ChooseWorld(const WorldSet& worlds, const WorldChoiceInput& in) {
    const int i = ChooseThemeIndex(worlds, in);
    if (i >= 0)
        return worlds.themes[size_t(i)].attribute;
    if (const WorldPtr* fixed = FixedWorld(worlds, in.mode); fixed && *fixed)
        return *fixed;
    return nullptr;
}

}  // namespace zv
