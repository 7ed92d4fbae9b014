// The play scene's look, shared by its screens: the colours of its cards and buttons and the
// few builders they are made of; and the colour of each difficulty, wherever levels show it.
#pragma once
#include <string>

#include "core/enums.h"
#include "platform/engine/color.h"
#include "platform/engine/math.h"

namespace zv {
class Button;
class Image;
class RectTransform;
class Text;
}  // namespace zv

namespace zv::hud_look {

inline const Color kInk = Color::FromHex("#20243A");
inline const Color kMuted = Color::FromHex("#8A90B0");
inline const Color kCard = Color::FromHex("#FFFFFF");
inline const Color kPrimary = Color::FromHex("#FF4F8B");
inline const Color kAccent = Color::FromHex("#2FB8D6");
inline const Color kGold = Color::FromHex("#FFC23D");
inline const Color kGem = Color::FromHex("#7FF6FF");
inline const Color kDim = Color(0.06f, 0.05f, 0.16f, 0.62f);
inline const Color kGlass = Color(0.08f, 0.07f, 0.2f, 0.38f);
inline const Color kSoft = Color::FromHex("#EEF0F8");
inline const Color kOutline = Color(0.1f, 0.08f, 0.24f, 0.9f);

Color DifficultyColor(LevelDifficulty difficulty);

// A number's text behind a sign or mark: "+12", "x1.3". Built by appending, which GCC 12 does
// not misread as an overlapping copy (its bug 105329) as it does a one-letter literal + string.
std::string Marked(char mark, const std::string& text);

// Gives a light text over the run a dark ring, so that it reads on a pale sky.
Text& Outlined(Text& text);

// A box anchored at `anchor` of its parent, offset by `pos`, pivoted at `pivot` (the anchor
// when left out).
RectTransform& Box(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 pos, Vec2 size,
                   Vec2 pivot = Vec2(-1));
RectTransform& Centered(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size);
// An icon-font sprite in `color`.
Image& Icon(RectTransform& parent, const std::string& name, const std::string& sprite, Vec2 pos,
            float size, Color color);
// A round face with an icon on it.
Button& IconButton(RectTransform& parent, const std::string& name, const std::string& icon,
                   Vec2 anchor, Vec2 pos, float size, Color face, Color ink);
// A pill with a label (Font Awesome glyphs may lead it).
Button& PillButton(RectTransform& parent, const std::string& name, const std::string& label,
                   Vec2 pos, Vec2 size, Color face, Color ink, float fontSize = 26);

}  // namespace zv::hud_look
