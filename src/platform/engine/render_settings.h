// The look of the whole scene that the world sets: sky gradient, camera background, fog, and
// the light (ambient plus one directional light). One set is live at a time; tests reset it.
#pragma once
#include "platform/engine/color.h"
#include "platform/engine/math.h"

namespace zv {

struct RenderSettings {
    // The sky, from the horizon up; drawn behind everything when `sky` is set, otherwise
    // the camera background colour fills the screen.
    bool sky = true;
    Color skyTop = Color::FromHex("#5AB8FF");
    Color skyHorizon = Color::FromHex("#FFD9F2");
    Color background = Color::FromHex("#BFE3FF");

    // Linear fog in world units from the camera.
    bool fog = true;
    Color fogColor = Color::FromHex("#FFE3F4");
    float fogStart = 30;
    float fogEnd = 140;

    Color ambient = Color(0.55f, 0.58f, 0.66f);
    // Direction the light travels (from the light into the scene).
    Vec3 lightDirection = glm::normalize(Vec3(-0.35f, -1.f, 0.45f));
    Color lightColor = Color(1.f, 0.97f, 0.92f);
    float lightIntensity = 0.75f;

    // The live settings; the world writes them, the renderer reads them every frame.
    static RenderSettings& Current() {
        static RenderSettings current;
        return current;
    }
    static void Reset() { Current() = RenderSettings{}; }
};

}  // namespace zv
