// Small builders for the dashboard's widgets: boxes placed by anchors, labels, icons and
// rounded buttons, so each screen's builder reads as its layout.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace zv {

class Button;

namespace widgets {

// A box anchored at `anchor` of its parent (pivot there too), offset and sized.
RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 offset,
                   Vec2 size);
// A box filling its parent less `inset` on every side.
RectTransform& Fill(const std::string& name, RectTransform& parent, float inset = 0);
Image& Panel(RectTransform& rt, Color color, float radius);
Text& Label(RectTransform& rt, const std::string& text, float size, Color color, bool bold,
            TextAnchor align);
// An icon by sprite name, taking no touches.
Image& Icon(RectTransform& rt, const std::string& sprite, Color color);
// A rounded button with a face colour.
Button& RoundButton(RectTransform& rt, Color face, float radius);

}  // namespace widgets
}  // namespace zv
