/*
 * Holds the one process-wide screen state and the rectangle overlap test.
 */
#include "platform/camera/screen.h"

#include <algorithm>

namespace zv {

Rect Rect::Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
    // Rects that only share an edge count as not meeting.
    if (x1 <= x0 || y1 <= y0)
        return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

Screen::State& Screen::state() {
    static State s;
    return s;
}

PixelRect Screen::safeArea() {
    const State& s = state();
    if (s.safe.width <= 0 || s.safe.height <= 0)
        return {0, 0, float(s.width), float(s.height)};
    return s.safe;
}

void Screen::Set(int width, int height, float dpi, PixelRect safeArea) {
    State& s = state();
    // At least one pixel each way, so aspect ratios never divide by zero.
    s.width = std::max(width, 1);
    s.height = std::max(height, 1);
    s.dpi = dpi > 0 ? dpi : 96.f;
    s.safe = safeArea;
}

}  // namespace zv
