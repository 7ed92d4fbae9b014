// The editor's look, shared by its scene and its panels: the colours of its dark surfaces and
// the few builders its buttons, labels and panels are made of.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace zv {
class Button;
}

namespace zv::editor::look {

inline const Color kBackdrop = Color::FromHex("#161A30");
inline const Color kRowDark = Color::FromHex("#1E2340");
inline const Color kBar = Color::FromHex("#252B4D");
inline const Color kFace = Color::FromHex("#3A4272");
inline const Color kAccent = Color::FromHex("#2E7D5B");
inline const Color kMuted = Color::FromHex("#B0B6D8");
inline const Color kInk = Color::White();
// Behind a panel: the roll shows through, dimmed.
inline const Color kDim = Color(0.06f, 0.07f, 0.14f, 0.96f);

// A bold label in the ink colour that takes no touches; too long for its box, it shrinks.
Text& Label(RectTransform& rt, const std::string& s, float size, TextAnchor align);
// A box anchored (and pivoted) at `anchor` of its parent, offset by `pos`.
RectTransform& At(RectTransform& parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size);
// A rounded button with a centred label named "Label".
Button& TextButton(RectTransform& parent, const std::string& name, const std::string& label,
                   Vec2 anchor, Vec2 pos, Vec2 size, Color face = kFace);
// An icon-font sprite that takes no touches.
Image& Icon(RectTransform& parent, const std::string& sprite, Vec2 anchor, Vec2 pos, float size);
// A full-screen panel under `root`, hidden: the dimmed backdrop that catches every touch, a
// card of `size` in the middle with its heading; returns the card.
RectTransform& PanelCard(RectTransform& root, const std::string& name, const std::string& heading,
                         Vec2 size, RectTransform*& panel);

// Subscriptions of a built piece, dropped with its object.
class Bindings : public Component {
  public:
    SubscriptionBag bag;

  protected:
    bool wantsUpdate() const override { return false; }
};

}  // namespace zv::editor::look
