/*
 * Turns colours to and from hex text and HSV, and samples gradients and animation curves. Gradient
 * and AnimationCurve sort their keys by time in the constructor, and both Evaluate methods rely on
 * that order: they hold the end values outside the key range and otherwise find the two keys
 * around t. A gradient blends those in a straight line, while a curve uses the keys' tangents for
 * a cubic Hermite blend.
 */
#include "platform/engine/color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zv {
namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

// Each pair of digits becomes one channel: "#FF5C8A" gives bytes 255, 92 and 138, so about (1,
// 0.361, 0.541). The leading # is optional.
Color Color::FromHex(std::string_view hex) {
    if (!hex.empty() && hex[0] == '#')
        hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8)
        throw std::invalid_argument("colour must be #RRGGBB or #RRGGBBAA");
    // Alpha starts at 1, so six digits give an opaque colour.
    float c[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw std::invalid_argument("colour has a digit that is not hexadecimal");
        c[i] = float(hi * 16 + lo) / 255.f;
    }
    return {c[0], c[1], c[2], c[3]};
}

std::string Color::ToHex() const {
    auto byte = [](float v) { return int(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    // Room for '#', eight digits and the terminator; the clamp in byte() keeps each channel to two
    // digits.
    char buf[10];
    if (a >= 1.f)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(r), byte(g), byte(b));
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", byte(r), byte(g), byte(b), byte(a));
    return buf;
}

Color Color::FromHSV(float h, float s, float v, float alpha) {
    // Hue wraps round the circle: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    h = h - std::floor(h);
    float i = std::floor(h * 6.f);
    float f = h * 6.f - i;
    float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    // A hue just below zero can round up to exactly 1 in the wrap, making i 6; the remainder
    // brings it back to sector 0. With h = 0.25 and s = v = 1, i is 1 and f is 0.5, giving (0.5,
    // 1, 0).
    switch (int(i) % 6) {
        case 0:
            return {v, t, p, alpha};
        case 1:
            return {q, v, p, alpha};
        case 2:
            return {p, v, t, alpha};
        case 3:
            return {p, q, v, alpha};
        case 4:
            return {t, p, v, alpha};
        default:
            return {v, p, q, alpha};
    }
}

void Color::ToHSV(float& h, float& s, float& v) const {
    float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    float d = mx - mn;
    v = mx;
    s = mx > 0 ? d / mx : 0;
    // Greys have no hue, so it is set to 0 before the divisions by d.
    if (d <= 0) {
        h = 0;
        return;
    }
    // Adding 6 keeps the hue from going negative: (1, 0, 0.5) gives -0.5 + 6 = 5.5, then about
    // 0.917.
    if (mx == r)
        h = (g - b) / d + (g < b ? 6.f : 0.f);
    else if (mx == g)
        h = (b - r) / d + 2.f;
    else
        h = (r - g) / d + 4.f;
    h /= 6.f;
}

Color Color::Lerp(const Color& x, const Color& y, float t) {
    // t is not clamped, so values outside 0..1 extrapolate.
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
}

Gradient::Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas)
    : colors_(std::move(colors)), alphas_(std::move(alphas)) {
    std::sort(colors_.begin(), colors_.end(), [](auto& a, auto& b) { return a.time < b.time; });
    std::sort(alphas_.begin(), alphas_.end(), [](auto& a, auto& b) { return a.time < b.time; });
}

Gradient Gradient::Between(Color a, Color b) {
    return Gradient({{0, a}, {1, b}}, {{0, a.a}, {1, b.a}});
}

Color Gradient::Evaluate(float t) const {
    if (colors_.empty())
        return Color::White();
    // The last key's colour stands when t lies past every key.
    Color c = colors_.back().color;
    if (t <= colors_.front().time) {
        c = colors_.front().color;
    } else {
        for (size_t i = 1; i < colors_.size(); ++i) {
            if (t <= colors_[i].time) {
                const auto& a = colors_[i - 1];
                const auto& b = colors_[i];
                float span = b.time - a.time;
                c = Color::Lerp(a.color, b.color, span > 0 ? (t - a.time) / span : 1.f);
                break;
            }
        }
    }
    // Alpha keys, when present, replace the alpha of the colour keys; without them the blended
    // colour keeps its own.
    if (alphas_.empty())
        return c;
    float alpha = alphas_.back().alpha;
    if (t <= alphas_.front().time) {
        alpha = alphas_.front().alpha;
    } else {
        for (size_t i = 1; i < alphas_.size(); ++i) {
            if (t <= alphas_[i].time) {
                const auto& a = alphas_[i - 1];
                const auto& b = alphas_[i];
                float span = b.time - a.time;
                alpha = a.alpha + (b.alpha - a.alpha) * (span > 0 ? (t - a.time) / span : 1.f);
                break;
            }
        }
    }
    c.a = alpha;
    return c;
}

AnimationCurve::AnimationCurve(std::vector<Key> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end(), [](auto& a, auto& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // With both tangents equal to the slope, the Hermite blend is a straight line. Equal times
    // give slope 0 instead of a division by zero.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Flat tangents give a smooth start and stop: a quarter of the way in time is about 0.156 of
    // the way in value.
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

float AnimationCurve::Evaluate(float t) const {
    if (keys_.empty())
        return 0;
    if (t <= keys_.front().time)
        return keys_.front().value;
    if (t >= keys_.back().time)
        return keys_.back().value;
    // The two checks above leave t strictly inside the key range, so the iterator is neither
    // begin() nor end() and it - 1 is valid.
    auto it = std::upper_bound(keys_.begin(), keys_.end(), t,
                               [](float x, const Key& k) { return x < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    float dt = b.time - a.time;
    if (dt <= 0)
        return b.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Tangents are in value per unit of time, so dt scales them to the 0..1 span of s.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace zv
