/*
 * Builds the two basic pieces of the online panels, a box fixed to one corner of its parent and a
 * rounded button with a caption.
 */
#include "online/online_widgets.h"

#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"

namespace zv::online_ui {

RectTransform& Anchored(const std::string& name, RectTransform& parent, Vec2 corner, Vec2 pos,
                        Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    // Since anchor and pivot coincide, pos is the offset between matching corners: with {0, 1},
    // {24, -12} is 24 right and 12 down.
    rt.anchorMin = rt.anchorMax = corner;
    rt.pivot = corner;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Button& CaptionButton(RectTransform& rt, const std::string& caption, Color face, Color ink,
                      float fontSize, float radius) {
    Image& bg = rt.gameObject().AddComponent<Image>();
    bg.color = face;
    bg.cornerRadius = radius;
    RectTransform& label = CreateUiObject("Label", &rt);
    label.Stretch();
    Label(label, caption, fontSize, ink, true);
    return rt.gameObject().AddComponent<Button>();
}

}  // namespace zv::online_ui
