/*
 * Builds the editor's labels, boxes, buttons, icons and panel cards in one shared style. At places
 * a box by its centre, and the other builders add images, text or a button on top of it. PanelCard
 * leaves its panel inactive, so the caller fills the returned card first and activates the panel
 * later.
 */
#include "editor/editor_look.h"

#include "platform/ui/controls.h"

namespace zv::editor::look {

Text& Label(RectTransform& rt, const std::string& s, float size, TextAnchor align) {
    Text& t = rt.gameObject().AddComponent<Text>();
    t.text = s;
    t.fontSize = size;
    t.color = kInk;
    t.fontStyle = FontStyle::Bold;
    t.alignment = align;
    t.raycastTarget = false;
    t.overflow = Text::Overflow::Fit;
    return t;
}

RectTransform& At(RectTransform& parent, const std::string& name, Vec2 anchor, Vec2 pos,
                  Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.anchorMin = rt.anchorMax = anchor;
    // The pivot is the box's own middle, so pos places its centre: a button 36 high at y 24 above
    // a bottom anchor covers 6 to 42.
    rt.pivot = Vec2(0.5f);
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Button& TextButton(RectTransform& parent, const std::string& name, const std::string& label,
                   Vec2 anchor, Vec2 pos, Vec2 size, Color face) {
    RectTransform& rt = At(parent, name, anchor, pos, size);
    Image& i = rt.gameObject().AddComponent<Image>();
    i.color = face;
    i.cornerRadius = 10;
    RectTransform& text = CreateUiObject("Label", &rt);
    text.Stretch();
    Label(text, label, 15, TextAnchor::MiddleCenter);
    return rt.gameObject().AddComponent<Button>();
}

Image& Icon(RectTransform& parent, const std::string& sprite, Vec2 anchor, Vec2 pos, float size) {
    RectTransform& rt = At(parent, "Icon", anchor, pos, Vec2(size));
    Image& i = rt.gameObject().AddComponent<Image>();
    i.sprite = sprite;
    i.color = kInk;
    i.raycastTarget = false;
    return i;
}

RectTransform& PanelCard(RectTransform& root, const std::string& name, const std::string& heading,
                         Vec2 size, RectTransform*& panel) {
    RectTransform& p = CreateUiObject(name, &root);
    p.Stretch();
    Image& dim = p.gameObject().AddComponent<Image>();
    // Takes only the hue of kDim; at 0.8 instead of 0.96 more of the roll stays visible behind a
    // card.
    dim.color = Color(kDim.r, kDim.g, kDim.b, 0.8f);
    RectTransform& card = At(p, "Card", Vec2(0.5f), Vec2(0), size);
    Image& face = card.gameObject().AddComponent<Image>();
    face.color = kBar;
    face.cornerRadius = 16;
    // Once the x anchors are stretched, the width of -40 means the card's width less 20 on each
    // side.
    RectTransform& title = At(card, "Heading", Vec2(0.5f, 1), Vec2(0, -30), Vec2(-40, 40));
    title.anchorMin.x = 0;  // as wide as the card, whatever it becomes
    title.anchorMax.x = 1;
    Label(title, heading, 24, TextAnchor::MiddleCenter);
    p.gameObject().SetActive(false);
    panel = &p;
    return card;
}

}  // namespace zv::editor::look
