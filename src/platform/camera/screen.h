// The window's drawable size, pixel density and safe area, as the window last reported
// them. Cameras and canvases read it each frame; headless runs and tests set it by hand.
#pragma once
#include "platform/engine/math.h"

namespace zv {

// An axis-aligned rectangle, y up: in pixels (origin bottom-left) or canvas units.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vec2 p) const {
        return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
    }
    // The overlap of two rects; empty (zero size) when they do not meet.
    Rect Intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};
using PixelRect = Rect;

enum class ScreenOrientation {
    AutoRotation,
    Portrait,
    PortraitUpsideDown,
    LandscapeLeft,
    LandscapeRight
};

class Screen {
  public:
    static int width() { return state().width; }
    static int height() { return state().height; }
    static float dpi() { return state().dpi; }
    static float aspect() {
        return state().height > 0 ? float(state().width) / float(state().height) : 1.f;
    }
    // The part of the screen free of notches and rounded corners; the whole screen
    // unless the window says otherwise.
    static PixelRect safeArea();

    // Portrait when the screen is at least as tall as it is wide, else landscape.
    static ScreenOrientation orientation() {
        return state().height >= state().width ? ScreenOrientation::Portrait
                                               : ScreenOrientation::LandscapeLeft;
    }

    // Called by the window on start and resize. A safe area of zero size means the
    // whole screen.
    static void Set(int width, int height, float dpi = 96.f, PixelRect safeArea = {});

  private:
    struct State {
        int width = 1920;
        int height = 1080;
        float dpi = 96.f;
        PixelRect safe;
    };
    static State& state();
};

}  // namespace zv
