// The look of a level: which world it is played in (background colours, sky, plane
// templates, note colours, scenery and the world's behaviour objects), and the choice of
// that world from the player's theme or from the level's themed mode.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/color.h"
#include "platform/engine/material.h"
#include "platform/engine/pool.h"

namespace zv {

// Scenery repeated along the run: interchangeable pieces, each `size` units long.
struct PoolableObject {
    std::string name;  // the first piece's name: the pooler's object is named after it
    std::vector<Prefab> templates;
    // Each piece's own height and turn, kept when it is laid down in a slot.
    std::vector<float> templateY;
    std::vector<Quat> templateRotation;
    float size = 10;

    void Add(Prefab piece, float y = 0, Quat rotation = IdentityQuat()) {
        templates.push_back(std::move(piece));
        templateY.push_back(y);
        templateRotation.push_back(rotation);
    }
};

// A sky drawn behind everything: a gradient from the horizon up.
struct SkyLook {
    Color top = Color::FromHex("#5AB8FF");
    Color horizon = Color::FromHex("#FFD9F2");
};

// The light and fog distance that go with a world (the fog colour is the background's).
struct WorldLight {
    Color ambient = Color(0.55f, 0.58f, 0.66f);
    Vec3 direction = Vec3(-0.35f, -1.f, 0.45f);
    Color color = Color(1.f, 0.97f, 0.92f);
    float intensity = 0.75f;
    float fogStart = 30;
    float fogEnd = 140;
};

struct WorldAttribute {
    std::string name;
    // One is picked at random per level for the camera background and the fog.
    std::vector<Color> backgroundColors{Color(1, 0, 1, 1)};
    std::optional<SkyLook> skyboxMaterial;
    WorldLight light;
    Color perfectColor = Color::White();
    Prefab startPlane, finishPlane;
    // They decide which plane class the world's notes use. An empty gate template means the
    // level's standard gate, whose signs read the same in every world.
    Prefab notePlane, doubleNotePlane;
    Gradient noteGradient;
    // Glass, walls and background notes are mixed toward it.
    Color passiveNoteColor = Color::Black();
    std::vector<PoolableObject> poolableObjects;
    // Created under the level's projection, which travels with the character.
    std::vector<Prefab> projectedObjects;
    // The top of the solid floor drawn below the track, which a fallen runner lands on. None
    // where there is nothing to stand on (mist, water, clouds, space): the fall goes on.
    std::optional<float> groundHeight;
    // Created once in the scene: the world's behaviour components live here.
    std::vector<Prefab> objects;
    // Kept with the asset, never read.
    bool hasBackgroundGradient = false;
    std::vector<Gradient> backgroundGradients;
};

using WorldPtr = std::shared_ptr<const WorldAttribute>;

// One entry of the theme list as far as the world goes.
struct ThemeWorld {
    ThemeType type = ThemeType::Default;
    std::string name;
    std::string detail;
    WorldPtr attribute;
};

// Every world a level can be played in: the theme list (entry 0 is the automatic one and
// entry 1 the fallback) and the four fixed worlds of the themed modes.
struct WorldSet {
    std::vector<ThemeWorld> themes;
    WorldPtr blocksWorld, platformerWorld, railsWorld, starTrailWorld;
};

// How many completed levels each theme lasts when the theme rotates.
inline constexpr int kNumberOfLevelsToSwitch = 4;

struct WorldChoiceInput {
    LevelMode mode = LevelMode::Default;  // the level's effective mode
    ThemeType activeTheme = ThemeType::Auto;
    int numberOfCompletes = 0;
    int numberOfLevelsToSwitch = kNumberOfLevelsToSwitch;
};

// The position in `themes` whose world a level uses, or -1 for a themed mode's fixed world.
// A choice that fails falls back to entry 1.
int ChooseThemeIndex(const WorldSet& worlds, const WorldChoiceInput& in);
// The world itself; never null while the set holds at least one world.
WorldPtr ChooseWorld(const WorldSet& worlds, const WorldChoiceInput& in);

// The worlds authored for this game: one per theme and per themed mode.
const WorldSet& AuthoredWorlds();

}  // namespace zv
