// The tuning values of a level: scene-set numbers that start from these defaults, which
// start-up and the themed worlds may overwrite before the track is built.
#pragma once
#include <cstdint>
#include <vector>

#include "track/control_type.h"

namespace zv {

struct LevelTuning {
    float unitsPerMillisecond = 0.015f;  // world units per tick at 120 BPM, 480 ticks, speed 1
    float width = 1;                     // one note plane
    float gutterY = 0.1f;
    float gutterZ = 0.1f;
    float firstLevelSpeed = 0.85f;  // while the player has never completed a level
    float minJumpTime = 0.075f;     // seconds; shorter gaps are run, not jumped
    float sensitivity = 3;
    int64_t planeZOffset = -100;  // ticks added to every plane's position
    int wrongNoteOffsetMultiplier = 16;
    int maxNodeLength = 100;  // longest plane in ticks of a 120 BPM, 480-tick song
    float maxHeight = 2;
    float flyHeight = 20;
    float playableWidth = 6;
    float initialSpace = 2;
    float runAnimationSpeed = 150;
    float tapControlMinIntervalMs = 500;
    float swipeControlMinIntervalMs = 500;
    float zigZagControlMinInterval = 100;
    std::vector<int> instrumentIndices{0, 5, 10, 15, 20, 25};
    float finishNoteLength = 2;
    float sectionSpacing = 10;
    float finishStartOffset = 20;
    float initialFinalStageSpeed = 30;
    float finalStageIncrement = 100;
    ControlType controlType = ControlType::Default;
    bool shouldDisableFinal = false;
    // Lets overlapping tiles keep their full length (a diagnostic view).
    bool showZFighting = false;
};

}  // namespace zv
