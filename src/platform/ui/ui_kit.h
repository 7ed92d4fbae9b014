// Small builders the game's screens share: a text label and a filled box on an existing
// UI object, so each screen describes its layout rather than repeating component set-up.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/ui/graphic.h"

namespace zv {

class RectTransform;

// A label that never takes touches.
Text& Label(RectTransform& rt, const std::string& text, float size, Color color, bool bold,
            TextAnchor align = TextAnchor::MiddleCenter);

// A new child of `parent` spanning its anchors, centred between them, grown by `sizeDelta` and
// moved by `pos`.
RectTransform& Part(RectTransform& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax,
                    Vec2 sizeDelta = Vec2(0), Vec2 pos = Vec2(0));

// A coloured box, rounded by `radius`; `hit` makes it catch touches.
Image& Fill(RectTransform& rt, Color color, float radius = 0, bool hit = false);

}  // namespace zv
