/*
 * Works out what a widget draws and whether it is hit, and turns tagged text into lines of styled
 * runs. Colour goes from the base colour through the tint and the group alpha to finalColor, which
 * Text::Lines takes as the base style of its runs. The parser walks the text once, hands a
 * possible tag to ApplyTag and starts a new run where the style changes. Box, canvas and clip are
 * looked up on demand, so layout changes need no notice here.
 */
#include "platform/ui/graphic.h"

#include <cctype>
#include <cstdlib>

#include "platform/tween/tween.h"

namespace zv {

RectTransform& Graphic::rectTransform() const {
    return RectTransform::Of(gameObject());
}

Canvas* Graphic::canvas() const {
    return rectTransform().canvas();
}

// The factors multiply: a colour alpha of 0.8, a tint of 0.5 and groups at 0.5 give 0.2.
Color Graphic::finalColor() const {
    Color c{color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
    c.a *= GroupAlpha(gameObject());
    return c;
}

Rect Graphic::screenRect() const {
    return rectTransform().screenRect();
}

bool Graphic::clipRect(Rect& clip) const {
    return ClipRect(gameObject(), clip);
}

// With a clip the overlap must have an area, so a box that merely touches the mask's edge is not
// drawn. Without one the size of the box is not looked at.
bool Graphic::drawn() const {
    if (!isActiveAndEnabled() || !canvas())
        return false;
    Rect clip;
    if (clipRect(clip)) {
        Rect r = screenRect().Intersect(clip);
        return r.width > 0 && r.height > 0;
    }
    return true;
}

bool Graphic::Raycast(Vec2 p) const {
    if (!screenRect().Contains(p))
        return false;
    Rect clip;
    return !clipRect(clip) || clip.Contains(p);
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    if (!useAlpha)
        target.a = tint.a;
    // The address of tint is the key under which fades are found. The running one is stopped
    // before the immediate case too, or its next step would overwrite the colour set here.
    tween::KillTarget(&tint);
    if (duration <= 0) {
        tint = target;
        return;
    }
    tween::To([this] { return tint; }, [this](Color c) { tint = c; }, target, duration)
        .SetEase(Ease::Linear)
        .SetUpdate(ignoreTimeScale)
        .SetTarget(&tint)
        .SetLink(*this);
}

// Takes the path of a colour fade, so it also ends one in progress, and the tint's red, green and
// blue stay where that fade had brought them.
void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    CrossFadeColor(tint.WithAlpha(alpha), duration, ignoreTimeScale, true);
}

// ---------------------------------------------------------------- rich text

std::string TextLine::PlainText() const {
    std::string s;
    for (auto& r : runs)
        s += r.text;
    return s;
}

namespace {

struct Style {
    int bold = 0, italic = 0;
    std::vector<Color> colors;
    std::vector<float> sizes;
};

bool ParseColor(std::string v, Color& out) {
    // The length check keeps a lone quote from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    try {
        out = Color::FromHex(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Applies a tag to the style; false when it is not one we know, so it shows as typed.
bool ApplyTag(const std::string& tag, Style& st, bool& lineBreak) {
    std::string lower;
    for (char ch : tag)
        lower += char(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "b") {
        ++st.bold;
        return true;
    }
    // Depth is counted, so one closing tag after two opening ones leaves the text bold. At depth 0
    // it falls through to the final false and shows as typed.
    if (lower == "/b" && st.bold > 0) {
        --st.bold;
        return true;
    }
    if (lower == "i") {
        ++st.italic;
        return true;
    }
    if (lower == "/i" && st.italic > 0) {
        --st.italic;
        return true;
    }
    if (lower == "br" || lower == "br/" || lower == "br /") {
        lineBreak = true;
        return true;
    }
    if (lower.rfind("color=", 0) == 0) {
        Color c;
        if (!ParseColor(tag.substr(6), c))
            return false;
        st.colors.push_back(c);
        return true;
    }
    if (lower == "/color" && !st.colors.empty()) {
        st.colors.pop_back();
        return true;
    }
    if (lower.rfind("size=", 0) == 0) {
        char* end = nullptr;
        std::string v = tag.substr(5);
        float s = std::strtof(v.c_str(), &end);
        // strtof stops at the first character it cannot use, so 20px counts as 20, while zero, a
        // negative size or a value with no leading number is refused.
        if (end == v.c_str() || s <= 0)
            return false;
        st.sizes.push_back(s);
        return true;
    }
    if (lower == "/size" && !st.sizes.empty()) {
        st.sizes.pop_back();
        return true;
    }
    return false;
}

}  // namespace

std::vector<TextLine> ParseRichText(const std::string& text, const TextRun& base, bool rich) {
    // Begins with one line, so empty text gives one line without runs and lines.back() is valid
    // throughout.
    std::vector<TextLine> lines(1);
    Style st;
    auto current = [&] {
        TextRun r;
        r.bold = base.bold || st.bold > 0;
        r.italic = base.italic || st.italic > 0;
        r.color = st.colors.empty() ? base.color : st.colors.back();
        r.size = st.sizes.empty() ? base.size : st.sizes.back();
        return r;
    };
    auto emit = [&](const std::string& s) {
        if (s.empty())
            return;
        TextRun r = current();
        auto& runs = lines.back().runs;
        // Text in an unchanged style joins the run before it, so a pair of bold tags with nothing
        // between them does not split the text around it.
        if (!runs.empty() && runs.back().bold == r.bold && runs.back().italic == r.italic &&
            runs.back().color == r.color && runs.back().size == r.size) {
            runs.back().text += s;
            return;
        }
        r.text = s;
        runs.push_back(std::move(r));
    };
    std::string pending;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch == '\n') {
            emit(pending);
            pending.clear();
            // The style is not reset, so a tag left open goes on into the next line.
            lines.emplace_back();
            continue;
        }
        if (ch == '\r')
            continue;
        if (rich && ch == '<') {
            size_t close = text.find('>', i + 1);
            size_t nextOpen = text.find('<', i + 1);
            // A tag must close before the next opening bracket. In "a < b" followed by a bold tag
            // the first bracket is therefore plain text, and the tag is still found.
            if (close != std::string::npos && (nextOpen == std::string::npos || nextOpen > close)) {
                std::string tag = text.substr(i + 1, close - i - 1);
                // The copy is needed because ApplyTag changes st in place before pending has been
                // emitted.
                Style saved = st;
                bool lineBreak = false;
                if (ApplyTag(tag, st, lineBreak)) {
                    // The text so far keeps the old style.
                    Style after = st;
                    st = saved;
                    emit(pending);
                    pending.clear();
                    st = after;
                    if (lineBreak)
                        lines.emplace_back();
                    i = close;
                    continue;
                }
            }
        }
        pending += ch;
    }
    emit(pending);
    return lines;
}

std::vector<TextLine> Text::Lines() const {
    TextRun base;
    base.bold = fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldItalic;
    base.italic = fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldItalic;
    base.color = finalColor();
    base.size = fontSize;
    auto lines = ParseRichText(text, base, richText);
    // Tag colours keep the graphic's opacity.
    float alpha = base.color.a;
    // Runs in the base colour already hold this alpha; multiplying again would turn 0.5 into 0.25.
    for (auto& l : lines)
        for (auto& r : l.runs)
            if (!(r.color == base.color))
                r.color.a *= alpha;
    return lines;
}

std::string Text::PlainText() const {
    std::string out;
    // Styles are thrown away here, so a default run serves as base. Parsing still decides which
    // tags vanish and which stay as text.
    auto lines = ParseRichText(text, TextRun{}, richText);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i].PlainText();
    }
    return out;
}

}  // namespace zv
