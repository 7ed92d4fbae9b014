// The pieces the online panels are built from: one look for their texts and buttons.
#pragma once
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class RectTransform;

namespace online_ui {

inline const Color kInk = Color::FromHex("#20243A");
inline const Color kMuted = Color::FromHex("#6A7090");
inline const Color kAccent = Color::FromHex("#FF4F8B");

// Keeps a panel's subscriptions for as long as its object lives.
class Bindings : public Component {
  public:
    SubscriptionBag bag;

  protected:
    bool wantsUpdate() const override { return false; }
};

// A box under `parent` whose anchor and pivot are both `corner` ({0, 1}: top left).
RectTransform& Anchored(const std::string& name, RectTransform& parent, Vec2 corner, Vec2 pos,
                        Vec2 size);
// `rt` as a rounded face with a centred caption, and the button on it.
Button& CaptionButton(RectTransform& rt, const std::string& caption, Color face, Color ink,
                      float fontSize, float radius);

}  // namespace online_ui
}  // namespace zv
