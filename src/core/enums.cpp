/*
 * Gives the shared enumerations their checked lookups: a value cast from a number outside the
 * enumeration ends in std::invalid_argument, with that number in the message.
 */
#include "core/enums.h"

#include <stdexcept>

namespace zv {

std::string DifficultyName(LevelDifficulty v) {
    if (auto n = NameOf(v))
        return std::string(*n);
    throw std::invalid_argument("not a LevelDifficulty: " + std::to_string(int(v)));
}

std::optional<TutorialType> TutorialFor(LevelMode mode) {
    // The mapping is spelled out because the numbers differ: Blocks is mode 3 but tutorial 5. With
    // no default label, an unknown value falls through to the throw below.
    switch (mode) {
        case LevelMode::Default:
        case LevelMode::RealMusic:
            return std::nullopt;
        case LevelMode::PianoTiles:
            return TutorialType::PianoTiles;
        case LevelMode::VrMode:
            return TutorialType::VrMode;
        case LevelMode::Blocks:
            return TutorialType::BlocksMode;
        case LevelMode::Platformer:
            return TutorialType::PlatformerMode;
        case LevelMode::Rails:
            return TutorialType::RailsMode;
        case LevelMode::StarTrail:
            return TutorialType::StarTrailMode;
        case LevelMode::ZigZag:
            return TutorialType::ZigZagMode;
    }
    throw std::invalid_argument("not a LevelMode: " + std::to_string(int(mode)));
}

}  // namespace zv
