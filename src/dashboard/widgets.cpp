/*
 * Turns anchors, offsets and sizes into ready-made UI objects, from single boxes up to a whole
 * pop-up. Box and Fill create the object and place it; Panel, Icon and RoundButton add components
 * to an object that already exists, so placing comes first. PopUp, ScrollColumn and CornerBadge
 * combine these steps and hand back the parts a caller fills in or wires up.
 */
#include "dashboard/widgets.h"

#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"
#include "shell/animated_panel.h"
#include "shell/multi_image_button.h"

namespace zv::widgets {

RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 offset,
                   Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.anchorMin = rt.anchorMax = anchor;
    // With the pivot on the anchor, offsets run inward from that corner or edge: anchor {1, 1}
    // with offset {-14, -14} leaves a gap of 14 at the top and right.
    rt.pivot = anchor;
    rt.anchoredPosition = offset;
    rt.sizeDelta = size;
    return rt;
}

RectTransform& Fill(const std::string& name, RectTransform& parent, float inset) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.Stretch();
    // On stretched anchors sizeDelta is added to the parent's size, so an inset of 12 gives -24,
    // which is 12 off each side.
    rt.sizeDelta = {-2 * inset, -2 * inset};
    return rt;
}

Image& Panel(RectTransform& rt, Color color, float radius) {
    Image& i = rt.gameObject().AddComponent<Image>();
    i.color = color;
    i.cornerRadius = radius;
    return i;
}

Image& Icon(RectTransform& rt, const std::string& sprite, Color color) {
    Image& i = rt.gameObject().AddComponent<Image>();
    i.sprite = sprite;
    i.color = color;
    i.raycastTarget = false;
    return i;
}

Button& RoundButton(RectTransform& rt, Color face, float radius) {
    Panel(rt, face, radius);
    return rt.gameObject().AddComponent<MultiImageButton>();
}

PopUpParts PopUp(RectTransform& root, const std::string& name, const std::string& title,
                 Vec2 size) {
    const Color ink = Color::FromHex("#20243A");
    RectTransform& panelRt = Fill(name, root);
    Image& dim = Panel(panelRt, Color(0.03f, 0.03f, 0.1f, 0.6f), 0);
    auto& panel = panelRt.gameObject().AddComponent<AnimatedPanel>();
    panel.background = &dim;
    RectTransform& box = Box("Box", panelRt, {0.5f, 0.5f}, {0, 0}, size);
    if (size.y <= 0) {
        // The box now stretches between 5% and 95% of the panel's height, and size.y is added to
        // that span: 0 keeps it exact, a negative height shrinks it further.
        box.anchorMin = {0.5f, 0.05f};
        box.anchorMax = {0.5f, 0.95f};
    }
    Panel(box, Color::FromHex("#F3F4FB"), 28);
    panel.container = &box;
    Label(Box("Title", box, {0.5f, 1}, {0, -16}, {420, 48}), title, 28, ink, true,
          TextAnchor::MiddleCenter);
    RectTransform& x = Box("Close", box, {1, 1}, {-14, -14}, {48, 48});
    Button& close = RoundButton(x, Color::White(), 24);
    Icon(Fill("Icon", x, 12), "close", ink);
    auto& bindings = panelRt.gameObject().AddComponent<Bindings>();
    AnimatedPanel* p = &panel;
    // The subscription goes into the bag on the panel's own object, so the captured pointer is not
    // used after the panel is gone.
    bindings.bag += close.onClick.Subscribe([p] { p->Hide(); });
    BackAction::Presses(panelRt.gameObject(), close);
    panelRt.gameObject().SetActive(false);
    return {&panel, &box, &close, &bindings};
}

RectTransform& ScrollColumn(RectTransform& box) {
    RectTransform& view = Fill("Rows", box);
    view.sizeDelta = {-16, -90};
    // With a centred pivot, the 90 taken off the height and the shift of 37 leave 45 + 37 = 82
    // above for the title and 45 - 37 = 8 below.
    view.anchoredPosition = {0, -37};
    Panel(view, Color(0, 0, 0, 0), 0);  // drags between rows scroll too
    view.gameObject().AddComponent<RectMask>();
    RectTransform& content = CreateUiObject("Content", &view);
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    content.sizeDelta = {0, 0};  // as wide as the view; the list sets the height
    auto& scroll = view.gameObject().AddComponent<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;
    return content;
}

Text& CornerBadge(RectTransform& button, GameObject*& badge) {
    RectTransform& dot = Box("Badge", button, {1, 1}, {6, 6}, {28, 28});
    // The dot overhangs the button's corner by 6 and lets touches through, so it does not block
    // the button beneath.
    Panel(dot, Color::FromHex("#FF4F8B"), 14).raycastTarget = false;
    badge = &dot.gameObject();
    return Label(Fill("Count", dot), "", 15, Color::White(), true, TextAnchor::MiddleCenter);
}

}  // namespace zv::widgets
