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
        case LevelDifficulty::EASY:
            return "EASY";
        case LevelDifficulty::MEDIUM:
            return "MEDIUM";
        case LevelDifficulty::HARD:
            return "HARD";
        case LevelDifficulty::INSANE:
            return "INSANE";
    }
    throw std::invalid_argument("not a LevelDifficulty: " + std::to_string(int(v)));
}

std::optional<TutorialType> TutorialFor(LevelMode mode) {
    switch (mode) {
        case LevelMode::DEFAULT:
        case LevelMode::REAL_MUSIC:
            return std::nullopt;
        case LevelMode::PIANO_TILES:
            return TutorialType::PianoTiles;
        case LevelMode::VR_MODE:
            return TutorialType::VrMode;
        case LevelMode::TETRIS:
            return TutorialType::TetrisMode;
        case LevelMode::SUPER_MARIO:
            return TutorialType::SuperMarioMode;
        case LevelMode::SUBWAY_SURFERS:
            return TutorialType::SubwaySurfersMode;
        case LevelMode::NYAN_CAT:
            return TutorialType::NyanCatMode;
        case LevelMode::ZIG_ZAG:
            return TutorialType::ZigZagMode;
    }
    throw std::invalid_argument("not a LevelMode: " + std::to_string(int(mode)));
}

}  // namespace zv
