/*
 * Each function gives To a getter and a setter for one widget property, then passes the tween
 * through Bind, which ties it to that widget.
 */
#include "platform/ui/ui_tween.h"

namespace zv::tween {
namespace {
// The getters and setters hold the widget by reference, so without the link they could touch a
// destroyed object.
Tween Bind(Tween t, Component& c) {
    t.SetTarget(&c).SetLink(c);
    return t;
}
}  // namespace

Tween Fade(Graphic& g, float alpha, double d) {
    return Bind(To([&g] { return g.color.a; }, [&g](float a) { g.color.a = a; }, alpha, d), g);
}
Tween Fade(CanvasGroup& g, float alpha, double d) {
    return Bind(To([&g] { return g.alpha; }, [&g](float a) { g.alpha = a; }, alpha, d), g);
}
// Writes alpha too, so it competes with a Fade running on the same graphic.
Tween ColorTo(Graphic& g, zv::Color to, double d) {
    return Bind(To([&g] { return g.color; }, [&g](zv::Color c) { g.color = c; }, to, d), g);
}
Tween AnchorPos(RectTransform& r, Vec2 to, double d) {
    return Bind(
        To([&r] { return r.anchoredPosition; }, [&r](Vec2 v) { r.anchoredPosition = v; }, to, d),
        r);
}
// Writes x alone, so it can run beside AnchorPosY on one rect; AnchorPos writes both and would
// overwrite either.
Tween AnchorPosX(RectTransform& r, float to, double d) {
    return Bind(To([&r] { return r.anchoredPosition.x; },
                   [&r](float v) { r.anchoredPosition.x = v; }, to, d),
                r);
}
Tween AnchorPosY(RectTransform& r, float to, double d) {
    return Bind(To([&r] { return r.anchoredPosition.y; },
                   [&r](float v) { r.anchoredPosition.y = v; }, to, d),
                r);
}
Tween SizeDelta(RectTransform& r, Vec2 to, double d) {
    return Bind(To([&r] { return r.sizeDelta; }, [&r](Vec2 v) { r.sizeDelta = v; }, to, d), r);
}
Tween FillAmount(Image& image, float to, double d) {
    return Bind(To([&image] { return image.fillAmount; },
                   [&image](float v) { image.fillAmount = v; }, to, d),
                image);
}

}  // namespace zv::tween
