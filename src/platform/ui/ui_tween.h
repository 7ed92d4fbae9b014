// Tweens of widget properties: fades and colours of graphics, group opacity, anchored
// position, size and image fill. Each targets the widget (KillTarget on it, or on its
// object, stops it) and stops silently when the widget is destroyed.
#pragma once
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace zv::tween {

Tween Fade(Graphic& g, float alpha, double duration);
Tween Fade(CanvasGroup& g, float alpha, double duration);
Tween ColorTo(Graphic& g, zv::Color to, double duration);
Tween AnchorPos(RectTransform& r, Vec2 to, double duration);
Tween AnchorPosX(RectTransform& r, float to, double duration);
Tween AnchorPosY(RectTransform& r, float to, double duration);
Tween SizeDelta(RectTransform& r, Vec2 to, double duration);
Tween FillAmount(Image& image, float to, double duration);

}  // namespace zv::tween
