// How a surface looks: colour and opacity, a glow (emission), and a few shading flags; no
// textures. Materials are shared by pointer so that every renderer using the same material
// and mesh is drawn in one instanced batch; a renderer that needs its own colour takes a copy.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"

namespace zv {

enum class BlendMode : uint8_t {
    Opaque,       // drawn first, front to back
    Transparent,  // alpha-blended, sorted back to front
    Additive,     // glows and sparks: adds light, never darkens
};

struct Material {
    std::string name = "Material";
    Color color = Color::White();
    float opacity = 1;  // multiplies color.a
    // Light the surface gives off itself, added after lighting (glowing tiles).
    Color emission = Color::Black();
    float emissionStrength = 1;
    BlendMode blend = BlendMode::Opaque;
    bool lit = true;  // false: colour as is, no light or shade
    bool fog = true;  // false: stays clear through the fog (HUD-like markers)
    bool doubleSided = false;
    // A soft bright edge toward the camera that keeps tiles readable against the sky.
    float rim = 0.25f;
    // Kept for scene data that tiles a pattern; drawn surfaces have no texture.
    Vec2 textureScale{1};
    Vec2 textureOffset{0};

    float alpha() const { return color.a * opacity; }
    // Opaque materials with a colour or opacity below one are drawn as transparent.
    bool transparent() const { return blend != BlendMode::Opaque || alpha() < 0.999f; }

    std::shared_ptr<Material> Clone() const { return std::make_shared<Material>(*this); }
};

using MaterialPtr = std::shared_ptr<Material>;

inline MaterialPtr MakeMaterial(std::string name, Color color) {
    auto m = std::make_shared<Material>();
    m->name = std::move(name);
    m->color = color;
    return m;
}

}  // namespace zv
