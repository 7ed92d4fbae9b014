// Colours (RGBA in 0..1, with HSV conversion), gradients of colour and alpha keys,
// and animation curves of Hermite keys.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    // "#RRGGBB" or "#RRGGBBAA"; throws std::invalid_argument on anything else.
    static Color FromHex(std::string_view hex);
    std::string ToHex() const;  // "#RRGGBB", or "#RRGGBBAA" when not opaque
    static Color FromHSV(float h, float s, float v, float a = 1);  // h, s, v in 0..1
    void ToHSV(float& h, float& s, float& v) const;

    static Color Lerp(const Color& x, const Color& y, float t);
    Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    bool operator==(const Color&) const = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

class Gradient {
  public:
    struct ColorKey {
        float time;
        Color color;
    };
    struct AlphaKey {
        float time;
        float alpha;
    };

    Gradient() = default;
    Gradient(std::vector<ColorKey> colors, std::vector<AlphaKey> alphas = {});
    // Two colours from t=0 to t=1.
    static Gradient Between(Color a, Color b);

    Color Evaluate(float t) const;
    const std::vector<ColorKey>& colorKeys() const { return colors_; }

  private:
    std::vector<ColorKey> colors_;
    std::vector<AlphaKey> alphas_;
};

class AnimationCurve {
  public:
    struct Key {
        float time;
        float value;
        float inTangent = 0;
        float outTangent = 0;
    };

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Key> keys);
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    // Clamped outside the first and last key.
    float Evaluate(float t) const;
    const std::vector<Key>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }

  private:
    std::vector<Key> keys_;
};

}  // namespace zv
