// Small builders for the dashboard's widgets: boxes placed by anchors, labels, icons and
// rounded buttons, so each screen's builder reads as its layout.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"

namespace zv {

class AnimatedPanel;
class Button;

namespace widgets {

// A box anchored at `anchor` of its parent (pivot there too), offset and sized.
RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 offset,
                   Vec2 size);
// A box filling its parent less `inset` on every side.
RectTransform& Fill(const std::string& name, RectTransform& parent, float inset = 0);
Image& Panel(RectTransform& rt, Color color, float radius);
// An icon by sprite name, taking no touches.
Image& Icon(RectTransform& rt, const std::string& sprite, Color color);
// A rounded button with a face colour.
Button& RoundButton(RectTransform& rt, Color face, float radius);

// Subscriptions of a screen's buttons, dropped with its object.
class Bindings : public Component {
  public:
    SubscriptionBag bag;

  protected:
    bool wantsUpdate() const override { return false; }
};

// Text and highlights on a pop-up's light box.
inline const Color kPopUpInk = Color::FromHex("#20243A");
inline const Color kPopUpAccent = Color::FromHex("#5B3CC4");

// A pop-up on `root`, hidden: a dimmed full-screen panel, a light box of `size` (a height of
// 0 takes 90% of the screen) with its title, and a close button that hides it.
struct PopUpParts {
    AnimatedPanel* panel;
    RectTransform* box;
    Button* close;
    Bindings* bindings;
};
PopUpParts PopUp(RectTransform& root, const std::string& name, const std::string& title, Vec2 size);
// A vertically scrolling column filling `box` below its title; returns its content.
RectTransform& ScrollColumn(RectTransform& box);
// A count on the corner of `button`; `badge` is its object.
Text& CornerBadge(RectTransform& button, GameObject*& badge);

}  // namespace widgets
}  // namespace zv
