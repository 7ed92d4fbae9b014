/*
 * Builds the small UI pieces of the play screens in layers. Box places a rectangle, Centered is
 * Box at the parent's middle, and the icon and button builders fill such rectangles and add their
 * content. The buttons come back with no click handler, so the caller attaches one.
 */
#include "play/hud_look.h"

#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"

namespace zv::hud_look {

std::string Marked(char mark, const std::string& text) {
    std::string out(1, mark);
    out += text;
    return out;
}

Color DifficultyColor(LevelDifficulty difficulty) {
    switch (difficulty) {
        case LevelDifficulty::Easy:
            return Color::FromHex("#7DF29B");
        case LevelDifficulty::Medium:
            return Color::FromHex("#FFD166");
        case LevelDifficulty::Hard:
            return Color::FromHex("#FF7A7A");
        case LevelDifficulty::Insane:
            return Color::FromHex("#D38CFF");
    }
    // Reached only by a value outside the four named cases.
    return Color::White();
}

Text& Outlined(Text& text) {
    text.outlineColor = kOutline;
    // Five percent of the font size, but at least 1.5: size 26 gives 1.3 and is raised to 1.5,
    // size 40 gives 2. Set fontSize before calling, since the width does not follow later changes.
    text.outlineWidth = std::max(1.5f, text.fontSize * 0.05f);
    return text;
}

RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 pos, Vec2 size,
                   Vec2 pivot) {
    RectTransform& rt = CreateUiObject(name, &parent);
    // With both anchors on one point, sizeDelta is the box's full size and not a margin added to
    // the parent's.
    rt.anchorMin = rt.anchorMax = anchor;
    // Only a negative x marks the pivot as left out; y is not looked at.
    rt.pivot = pivot.x < 0 ? anchor : pivot;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

RectTransform& Centered(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size) {
    return Box(name, parent, Vec2(0.5f), pos, size);
}

Image& Icon(RectTransform& parent, const std::string& name, const std::string& sprite, Vec2 pos,
            float size, Color color) {
    RectTransform& rt = Centered(name, parent, pos, Vec2(size));
    Image& i = Fill(rt, color);
    i.sprite = sprite;
    return i;
}

Button& IconButton(RectTransform& parent, const std::string& name, const std::string& icon,
                   Vec2 anchor, Vec2 pos, float size, Color face, Color ink) {
    RectTransform& rt = Box(name, parent, anchor, pos, Vec2(size));
    // A corner radius of half the side turns the square face into a circle. The icon takes 46
    // units of a face of 100.
    Fill(rt, face, size / 2, true);
    Icon(rt, "Icon", icon, Vec2(0), size * 0.46f, ink);
    return rt.gameObject().AddComponent<Button>();
}

Button& PillButton(RectTransform& parent, const std::string& name, const std::string& label,
                   Vec2 pos, Vec2 size, Color face, Color ink, float fontSize) {
    RectTransform& rt = Centered(name, parent, pos, size);
    Fill(rt, face, size.y / 2, true);
    RectTransform& text = CreateUiObject("Label", &rt);
    text.Stretch();
    Label(text, label, fontSize, ink, true);
    return rt.gameObject().AddComponent<Button>();
}

}  // namespace zv::hud_look
