/*
 * Each builder adds a component or creates a child object, sets its fields and returns a
 * reference, so the caller can adjust the rest.
 */
#include "platform/ui/ui_kit.h"

#include "platform/ui/rect_transform.h"

namespace zv {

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

RectTransform& Part(RectTransform& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax,
                    Vec2 sizeDelta, Vec2 pos) {
    RectTransform& r = CreateUiObject(name, &parent);
    r.anchorMin = anchorMin;
    r.anchorMax = anchorMax;
    // The pivot is the midpoint of the anchors: (0, 0) and (1, 0.5) give (0.5, 0.25), while two
    // anchors at (1, 1) give (1, 1), so a corner part hangs from its own corner.
    r.pivot = (anchorMin + anchorMax) * 0.5f;
    r.sizeDelta = sizeDelta;
    r.anchoredPosition = pos;
    return r;
}

Image& Fill(RectTransform& rt, Color color, float radius, bool hit) {
    Image& i = rt.gameObject().AddComponent<Image>();
    i.color = color;
    i.cornerRadius = radius;
    i.raycastTarget = hit;
    return i;
}

}  // namespace zv
