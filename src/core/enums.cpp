#include "core/enums.h"

#include <stdexcept>

namespace zv {

bool IsValid(LevelInfoType v) {
    return int(v) == 0 || int(v) == 1;
}
bool IsValid(LevelMode v) {
    return int(v) >= 0 && int(v) <= 8;
}
bool IsValid(LevelDifficulty v) {
    return int(v) >= 1 && int(v) <= 4;
}
bool IsValid(LevelExtra v) {
    return int(v) == 0 || int(v) == 1;
}

std::string DifficultyName(LevelDifficulty v) {
    switch (v) {
        case LevelDifficulty::Easy:
            return "EASY";
        case LevelDifficulty::Medium:
            return "MEDIUM";
        case LevelDifficulty::Hard:
            return "HARD";
        case LevelDifficulty::Insane:
            return "INSANE";
    }
    throw std::invalid_argument("not a LevelDifficulty: " + std::to_string(int(v)));
}

std::optional<TutorialType> TutorialFor(LevelMode mode) {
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
