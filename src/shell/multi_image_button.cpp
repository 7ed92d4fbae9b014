/*
 * Cross-fades all graphics below a button to the tint of its current state. The children are
 * gathered once, on first use, so graphics added later are not tinted.
 */
#include "shell/multi_image_button.h"

namespace zv {

const std::vector<Graphic*>& MultiImageButton::graphics() {
    if (!collected_) {
        collected_ = true;
        for (Graphic* g : gameObject().GetComponentsInChildren<Graphic>(true))
            kept_.push_back({g, g->lifetime()});
    }
    // A graphic destroyed since it was collected is left out rather than touched.
    live_.clear();
    // The list is rebuilt on each call, so a returned reference shows the latest call's result.
    for (const Kept& k : kept_)
        if (!k.alive.expired())
            live_.push_back(k.graphic);
    return live_;
}

void MultiImageButton::DoStateTransition(SelectionState state, bool instant) {
    if (transition != Transition::ColorTint)
        return;
    Color c = StateColor(colors, state);
    const float m = colors.colorMultiplier;
    c = {c.r * m, c.g * m, c.b * m, c.a * m};
    for (Graphic* g : graphics())
        g->CrossFadeColor(c, instant ? 0.f : colors.fadeDuration, true, true);
}

}  // namespace zv
