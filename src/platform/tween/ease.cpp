/*
 * Turns a time fraction into eased progress, with no stored state. EaseValue settles both ends
 * first, then picks a formula for the open range between them. Most families define just their
 * "in" curve, and Out and InOut derive the other two by reflection through a function pointer.
 * Back, elastic and bounce have formulas of their own.
 */
#include "platform/tween/ease.h"

#include <cmath>
#include <numbers>

namespace zv {
namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Four parabolas with the same curvature. As 7.5625 is 2.75 squared, the first reaches 1 exactly
// at t = 1/2.75. At t = 0.5 the second applies: t becomes about -0.0455 and the result about
// 0.766.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// The amplitude is raised to at least 1 because asin needs 1/a within 1. The phase s makes the
// sine -1/a at t = 0, so the curve starts at 0.
float OutElastic(float t, float amplitude, float period) {
    float a = amplitude < 1 ? 1 : amplitude;
    float p = period > 0 ? period : 0.3f;
    float s = p / (2 * kPi) * std::asin(1 / a);
    return a * std::pow(2.f, -10 * t) * std::sin((t - s) * (2 * kPi) / p) + 1;
}

// At t = 0.75 with InQuad this gives 1 - 0.25 * 0.5 = 0.875.
float InOut(float t, float (*in)(float)) {
    return t < 0.5f ? in(t * 2) * 0.5f : 1 - in((1 - t) * 2) * 0.5f;
}
float InQuad(float t) {
    return t * t;
}
float InCubic(float t) {
    return t * t * t;
}
float InQuart(float t) {
    return t * t * t * t;
}
float InQuint(float t) {
    return t * t * t * t * t;
}
float InSine(float t) {
    return 1 - std::cos(t * kPi * 0.5f);
}
// Gives 2^-10 rather than 0 at t = 0, so it relies on EaseValue returning the ends itself.
float InExpo(float t) {
    return std::pow(2.f, 10 * (t - 1));
}
float InCirc(float t) {
    return 1 - std::sqrt(1 - t * t);
}
float Out(float t, float (*in)(float)) {
    return 1 - in(1 - t);
}
}  // namespace

float EaseValue(Ease ease, float t, float overshoot, float amplitude, float period) {
    // Written as a negation so that NaN also returns 0.
    if (!(t > 0))
        return 0;
    if (t >= 1)
        return 1;
    float s = overshoot;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return InSine(t);
        case Ease::OutSine:
            return std::sin(t * kPi * 0.5f);
        case Ease::InOutSine:
            return -0.5f * (std::cos(kPi * t) - 1);
        case Ease::InQuad:
            return InQuad(t);
        case Ease::OutQuad:
            return Out(t, InQuad);
        case Ease::InOutQuad:
            return InOut(t, InQuad);
        case Ease::InCubic:
            return InCubic(t);
        case Ease::OutCubic:
            return Out(t, InCubic);
        case Ease::InOutCubic:
            return InOut(t, InCubic);
        case Ease::InQuart:
            return InQuart(t);
        case Ease::OutQuart:
            return Out(t, InQuart);
        case Ease::InOutQuart:
            return InOut(t, InQuart);
        case Ease::InQuint:
            return InQuint(t);
        case Ease::OutQuint:
            return Out(t, InQuint);
        case Ease::InOutQuint:
            return InOut(t, InQuint);
        case Ease::InExpo:
            return InExpo(t);
        case Ease::OutExpo:
            return Out(t, InExpo);
        case Ease::InOutExpo:
            return InOut(t, InExpo);
        case Ease::InCirc:
            return InCirc(t);
        case Ease::OutCirc:
            return Out(t, InCirc);
        case Ease::InOutCirc:
            return InOut(t, InCirc);
        // Negative while t is below s / (s + 1), about 0.63 for the default overshoot.
        case Ease::InBack:
            return t * t * ((s + 1) * t - s);
        case Ease::OutBack: {
            float u = t - 1;
            return u * u * ((s + 1) * u + s) + 1;
        }
        case Ease::InOutBack: {
            float k = s * 1.525f;
            float u = t * 2;
            if (u < 1)
                return 0.5f * (u * u * ((k + 1) * u - k));
            u -= 2;
            return 0.5f * (u * u * ((k + 1) * u + k) + 2);
        }
        case Ease::InElastic:
            return 1 - OutElastic(1 - t, amplitude, period);
        case Ease::OutElastic:
            return OutElastic(t, amplitude, period);
        case Ease::InOutElastic:
            // Each half runs a whole elastic curve, so a period of 0.3 covers 0.15 of the full
            // time.
            return t < 0.5f ? (1 - OutElastic(1 - t * 2, amplitude, period)) * 0.5f
                            : OutElastic(t * 2 - 1, amplitude, period) * 0.5f + 0.5f;
        case Ease::InBounce:
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1 - OutBounce(1 - t * 2)) * 0.5f
                            : OutBounce(t * 2 - 1) * 0.5f + 0.5f;
    }
    // Reached only by a value outside the enum, which is treated as linear.
    return t;
}

}  // namespace zv
