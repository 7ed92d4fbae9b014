// The input schemes a level can be steered with; each also shapes how the track is laid out.
#pragma once

namespace zv {

enum class ControlType : int {
    Default = 0,
    Swipe = 1,
    Tap = 2,
    Vertical = 3,
    BeatSwipe = 4,
    ZigZag = 5
};

// "Default", "Swipe", ... ; empty for a value that names no scheme.
const char* ControlTypeName(ControlType type);

}  // namespace zv
