#include "dashboard/widgets.h"

#include "platform/ui/controls.h"
#include "shell/multi_image_button.h"

namespace zv::widgets {

RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 offset,
                   Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = anchor;
    rt.anchoredPosition = offset;
    rt.sizeDelta = size;
    return rt;
}

RectTransform& Fill(const std::string& name, RectTransform& parent, float inset) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.Stretch();
    rt.sizeDelta = {-2 * inset, -2 * inset};
    return rt;
}

Image& Panel(RectTransform& rt, Color color, float radius) {
    Image& i = rt.gameObject().AddComponent<Image>();
    i.color = color;
    i.cornerRadius = radius;
    return i;
}

Text& Label(RectTransform& rt, const std::string& text, float size, Color color, bool bold,
            TextAnchor align) {
    Text& t = rt.gameObject().AddComponent<Text>();
    t.text = text;
    t.fontSize = size;
    t.color = color;
    t.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    t.alignment = align;
    t.raycastTarget = false;
    return t;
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

}  // namespace zv::widgets
