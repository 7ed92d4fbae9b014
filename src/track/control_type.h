// The input schemes a level can be steered with; each also shapes how the track is laid out.
#pragma once
#include "core/enums.h"

namespace zv {

enum class ControlType : int {
    Default = 0,
    Swipe = 1,
    Tap = 2,
    Vertical = 3,
    BeatSwipe = 4,
    ZigZag = 5
};

ZV_ENUM_NAMES(ControlType, {ControlType::Default, "DEFAULT"}, {ControlType::Swipe, "SWIPE"},
              {ControlType::Tap, "TAP"}, {ControlType::Vertical, "VERTICAL"},
              {ControlType::BeatSwipe, "BEAT_SWIPE"}, {ControlType::ZigZag, "ZIG_ZAG"});

}  // namespace zv
