// Drawable widgets: the graphic base (colour, opacity after group alpha, hit target,
// clip), images (sprite by name or plain colour, fill, corner radius) and texts with
// simple rich text (<b>, <i>, <color=#RRGGBB[AA]>, <size=N>, line breaks) laid out into
// lines of styled runs for the renderer.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"

namespace zv {

class Graphic : public Component {
  public:
    Color color = Color::White();
    // A multiplier on top of `color` for state tints and cross-fades, so that colour
    // tweens and button states do not fight.
    Color tint = Color::White();
    bool raycastTarget = true;

    RectTransform& rectTransform() const;
    Canvas* canvas() const;
    // Colour times tint with the alpha of the enclosing groups applied: what is drawn.
    Color finalColor() const;
    float finalAlpha() const { return finalColor().a; }
    Rect screenRect() const;
    // False when no mask clips it.
    bool clipRect(Rect& clip) const;
    // Drawn at all: active, enabled, under a canvas, not clipped away entirely.
    bool drawn() const;

    // Whether a screen point hits this graphic (box and clip; groups are the event
    // system's business).
    virtual bool Raycast(Vec2 screenPoint) const;

    // Cross-fades the tint to `target` (alpha too when useAlpha) over `duration`.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

  protected:
    bool wantsUpdate() const override { return false; }
};

class Image : public Graphic {
  public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    std::string sprite;  // empty: a plain colour rectangle
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;  // left/bottom/... as the method defines; 0 is left or bottom
    float fillAmount = 1.f;
    bool fillClockwise = true;
    bool preserveAspect = false;
    float cornerRadius = 0.f;  // canvas units
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

enum class FontStyle { Normal, Bold, Italic, BoldItalic };

struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    Color color;
    float size = 0;
    bool operator==(const TextRun&) const = default;
};

struct TextLine {
    std::vector<TextRun> runs;
    std::string PlainText() const;
};

class Text : public Graphic {
  public:
    std::string text;
    std::string font;  // empty: the default font
    float fontSize = 14.f;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1.f;
    // A text too big for its box: Cut keeps its size and cuts it at the box's edge; Fit draws
    // it smaller, down to `minFitScale` of its size, and past that ends it in an ellipsis;
    // FitKeepEnd does the same but shortens it at its start (a path, whose end matters).
    enum class Overflow { Cut, Fit, FitKeepEnd };
    Overflow overflow = Overflow::Cut;
    float minFitScale = 0.6f;
    // A ring of `outlineColor` this many canvas units wide drawn round the glyphs (none at
    // 0): light text stays readable on a pale background.
    Color outlineColor = Color(0, 0, 0, 0);
    float outlineWidth = 0;

    // The text in lines of runs, styles resolved (base colour, size and style applied).
    // Unknown or unmatched tags are shown as typed.
    std::vector<TextLine> Lines() const;
    // The text without tags, lines joined by '\n'.
    std::string PlainText() const;
};

// Draws the particle emitter on its own object in canvas units (x right, y up from the box's
// centre, the emitter in local space), each particle as `sprite` (an icon-font glyph; empty
// for a round dot) in the particle's colour times this graphic's.
class ParticleGraphic : public Graphic {
  public:
    ParticleGraphic() { raycastTarget = false; }
    std::string sprite;
};

// Parses rich text with a base style; exposed for tests and for the input field.
std::vector<TextLine> ParseRichText(const std::string& text, const TextRun& base, bool rich);

}  // namespace zv
