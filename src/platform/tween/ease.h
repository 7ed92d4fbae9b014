// Easing functions: the usual families mapping 0..1 to progress. Every ease maps 0 to
// exactly 0 and 1 to exactly 1, so a tween always lands on its end values.
#pragma once
#include <cstdint>

namespace zv {

enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// `overshoot` is the back eases' pull (1.70158 by default); elastic eases take
// `amplitude` (at least 1) and `period` as fractions of the duration.
float EaseValue(Ease ease, float t, float overshoot = 1.70158f, float amplitude = 1.f,
                float period = 0.3f);

}  // namespace zv
