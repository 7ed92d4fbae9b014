#include "shell/safe_area_setter.h"

#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace zv {

void SafeAreaSetter::Apply() {
    RectTransform& rt = RectTransform::Of(gameObject());
    const PixelRect area = Screen::safeArea();
    Canvas* canvas = rt.rootCanvas();
    const Vec2 pixels =
        canvas ? canvas->pixelSize() : Vec2(float(Screen::width()), float(Screen::height()));
    // A window that has not reported its size yet has nothing to fit into.
    if (pixels.x > 0 && pixels.y > 0) {
        rt.anchorMin = Vec2(area.x, area.y) / pixels;
        rt.anchorMax = Vec2(area.xMax(), area.yMax()) / pixels;
    }
    orientation_ = Screen::orientation();
    safeArea_ = area;
}

void SafeAreaSetter::Update() {
    if (Screen::orientation() != orientation_ || Screen::safeArea() != safeArea_)
        Apply();
}

}  // namespace zv
