/*
 * Draws the engine's canvases with ImGui used purely as a painter: each graphic goes into the
 * background draw list, and the list is sent to GL at the end of Render. The constructor loads the
 * fonts and starts the backends, so a GL context must be current there, in Render and in the
 * destructor. Render sorts the canvases, works out each graphic's box, clip and scale, and hands
 * it to the text, particle or image drawing; texts also leave a record of how they came out.
 * Widget boxes count y upwards from the bottom while ImGui counts downwards from the top, so every
 * box is flipped on its way into the list.
 */
#include "platform/render/ui_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/engine/paths.h"
#include "platform/render/png.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Font Awesome 4 code points by the names sprites use. Only these are baked into the font atlas
// (the whole set would take most of the start-up), so a glyph written into a text as \uf...
// must be named here too.
const std::map<std::string, unsigned>& Icons() {
    // Built on the first call and shared by IconGlyph, which looks names up, and by the
    // constructor, which bakes the glyphs. Several names may point to one code point, as "close"
    // and "times" do.
    static const std::map<std::string, unsigned> icons = {
        {"cloud-upload", 0xf0ee},
        {"share-alt", 0xf1e0},
        {"music", 0xf001},
        {"search", 0xf002},
        {"heart", 0xf004},
        {"star", 0xf005},
        {"star-o", 0xf006},
        {"user", 0xf007},
        {"check", 0xf00c},
        {"close", 0xf00d},
        {"times", 0xf00d},
        {"cog", 0xf013},
        {"settings", 0xf013},
        {"home", 0xf015},
        {"refresh", 0xf021},
        {"restart", 0xf01e},
        {"lock", 0xf023},
        {"volume", 0xf028},
        {"pencil", 0xf040},
        {"edit", 0xf040},
        {"play", 0xf04b},
        {"pause", 0xf04c},
        {"stop", 0xf04d},
        {"forward", 0xf04e},
        {"next", 0xf051},
        {"chevron-left", 0xf053},
        {"chevron-right", 0xf054},
        {"plus", 0xf067},
        {"minus", 0xf068},
        {"info", 0xf05a},
        {"arrow-left", 0xf060},
        {"arrow-right", 0xf061},
        {"share", 0xf064},
        {"gift", 0xf06b},
        {"fire", 0xf06d},
        {"eye", 0xf06e},
        {"trophy", 0xf091},
        {"unlock", 0xf09c},
        {"globe", 0xf0ac},
        {"list", 0xf0ca},
        {"bolt", 0xf0e7},
        {"headphones", 0xf025},
        {"film", 0xf008},
        {"video", 0xf03d},
        {"diamond", 0xf219},
        {"gem", 0xf219},
        {"paw", 0xf1b0},
        {"bell", 0xf0f3},
        {"circle", 0xf111},
        {"upload", 0xf093},
        {"download", 0xf019},
        {"question", 0xf128},
        {"rocket", 0xf135},
        {"chevron-down", 0xf078},
        // The play modes' badges.
        {"mode_default", 0xf04b},
        {"mode_piano_tiles", 0xf001},
        {"mode_first_person", 0xf06e},
        {"mode_blocks", 0xf0ca},
        {"mode_platformer", 0xf135},
        {"mode_rails", 0xf04e},
        {"mode_star_trail", 0xf005},
        {"mode_real_music", 0xf025},
        {"mode_zig_zag", 0xf0e7},
        // The instrument families.
        {"keyboard", 0xf11c},
        {"columns", 0xf19c},
        {"sliders", 0xf1de},
        {"users", 0xf0c0},
        {"bullhorn", 0xf0a1},
        {"leaf", 0xf06c},
        {"magic", 0xf0d0},
        {"cloud", 0xf0c2},
        {"bullseye", 0xf140},
        {"bomb", 0xf1e2},
        {"feather", 0xf1d8},
        // The play modes' badges.
        {"mode_default", 0xf04b},
        {"mode_piano_tiles", 0xf009},
        {"mode_first_person", 0xf06e},
        {"mode_blocks", 0xf1b3},
        {"mode_platformer", 0xf148},
        {"mode_rails", 0xf238},
        {"mode_star_trail", 0xf005},
        {"mode_real_music", 0xf025},
        {"mode_zig_zag", 0xf074},
    };
    return icons;
}

// Channels are clamped before they are packed into one 32-bit value, because a channel above 255
// would spill into its neighbour. 0.5 becomes round(127.5) = 128.
ImU32 ToImColor(const Color& c) {
    auto b = [](float v) { return unsigned(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Writes one code point as one to three bytes, which reaches 0xFFFF and so covers the whole icon
// table. The heart, 0xF004, becomes EF 80 84.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Holds the ImGui context, the fonts and the picture textures, and does the drawing that needs
// them. Its methods take `unit`, the number of pixels per canvas unit, so the same code serves
// screen canvases and world ones.
struct UiRenderer::Impl {
    ImGuiContext* context = nullptr;
    // Set when the SDL backend started. Without it Render and the destructor must not call into
    // that backend.
    bool sdlBackend = false;
    // [style][0 small, 1 large]; style 0 regular, 1 bold, 2 italic, 3 bold italic.
    ImFont* fonts[4][2] = {};
    // Pixel sizes at which the upright fonts are put in the atlas, small and large. Other sizes
    // are scaled from the nearer choice.
    float baked[2] = {22.f, 56.f};

    // Picks the font for a style and size: bold adds 1, italic adds 2, and above 30 px the large
    // bake is used. Bold italic at 24 px is therefore fonts[3][0]. A missing style falls back to
    // the upright one of the same weight, then to regular, then to the atlas's first font, which
    // the constructor makes sure exists.
    ImFont* Font(bool bold, bool italic, float px) const {
        int style = (bold ? 1 : 0) + (italic ? 2 : 0);
        int size = px > 30.f ? 1 : 0;
        ImFont* f = fonts[style][size];
        if (!f)
            f = fonts[bold ? 1 : 0][size];
        if (!f)
            f = fonts[0][size];
        return f ? f : ImGui::GetIO().Fonts->Fonts[0];
    }

    // --- texts

    // One text laid out at one size: long single-style lines broken between words (a word
    // wider than the box where it must be), and the size of each line.
    struct TextLayout {
        std::vector<TextLine> lines;
        std::vector<ImVec2> sizes;
        // Width of the widest line and sum of the line heights, both in pixels.
        float widest = 0, total = 0;
        // The half pixel absorbs rounding, so that a text measured to fill its box exactly is not
        // shrunk or cut for it. The same tolerance is used wherever a width is compared with a
        // box.
        bool Fits(const Rect& r) const {
            return widest <= r.width + 0.5f && total <= r.height + 0.5f;
        }
    };

    // A run without a size of its own, marked by 0 or less, takes the text's.
    float RunPx(const Text& text, const TextRun& run, float unit) const {
        return (run.size > 0 ? run.size : text.fontSize) * unit;
    }
    // Adds up the runs, each measured in the font and size DrawText will use for it, so measured
    // and drawn widths agree.
    float LineWidth(const Text& text, const TextLine& line, float unit) const {
        float w = 0;
        for (const TextRun& run : line.runs) {
            const float px = RunPx(text, run, unit);
            w += Font(run.bold, run.italic, px)->CalcTextSizeA(px, FLT_MAX, 0, run.text.c_str()).x;
        }
        return w;
    }
    // Recomputes all sizes from the lines, so it can be called again after the lines were changed.
    void Measure(const Text& text, TextLayout& l, float unit) const {
        l.sizes.clear();
        l.widest = l.total = 0;
        for (const TextLine& line : l.lines) {
            // Only an empty line keeps this height. The first run replaces it, so a line made of
            // small runs is lower than the text's own size would make it.
            float tallest = text.fontSize * unit;
            bool any = false;
            for (const TextRun& run : line.runs) {
                const float px = RunPx(text, run, unit);
                tallest = any ? std::max(tallest, px) : px;
                any = true;
            }
            // With a tallest run of 20 px and a line spacing of 1 the line is 23.4 px high.
            const ImVec2 size(LineWidth(text, line, unit), tallest * 1.17f * text.lineSpacing);
            l.widest = std::max(l.widest, size.x);
            l.total += size.y;
            l.sizes.push_back(size);
        }
    }

    // Breaks the lines for `boxWidth` and measures them. The lines are passed by value and moved
    // into the result, so the caller's copy stays whole for another try at a different size.
    TextLayout Layout(const Text& text, std::vector<TextLine> lines, float unit,
                      float boxWidth) const {
        TextLayout out;
        // A one-style line wider than its box breaks between words, as a dialog's question
        // must; mixed styles and single words stay as they are (then fitted or cut).
        for (auto& line : lines) {
            if (line.runs.size() != 1) {
                out.lines.push_back(std::move(line));
                continue;
            }
            const TextRun& run = line.runs[0];
            const float px = RunPx(text, run, unit);
            ImFont* f = Font(run.bold, run.italic, px);
            auto width = [&](const std::string& t) {
                return f->CalcTextSizeA(px, FLT_MAX, 0, t.c_str()).x;
            };
            if (width(run.text) <= boxWidth + 0.5f) {
                out.lines.push_back(std::move(line));
                continue;
            }
            // Each broken-off piece copies the original run, so it keeps its colour, size and
            // style.
            auto emit = [&](std::string t) {
                TextLine l;
                l.runs.push_back(run);
                l.runs.back().text = std::move(t);
                out.lines.push_back(std::move(l));
            };
            std::string current;
            size_t at = 0;
            // The words are gathered greedily. `at` may equal the size, which lets a trailing
            // space yield one last empty word; the step to end + 1 then passes the size and ends
            // the loop.
            while (at <= run.text.size()) {
                size_t end = run.text.find(' ', at);
                if (end == std::string::npos)
                    end = run.text.size();
                std::string word = run.text.substr(at, end - at);
                std::string joined = current.empty() ? word : current + " " + word;
                // The word that no longer fits starts the next line, and the space before it is
                // dropped.
                if (!current.empty() && width(joined) > boxWidth + 0.5f) {
                    emit(std::move(current));
                    current = word;
                } else {
                    current = std::move(joined);
                }
                // A word wider than the box (a file path, say) is split where it must be,
                // after a '/' when one fits, never inside a UTF-8 sequence.
                while (width(current) > boxWidth + 0.5f && current.size() > 1) {
                    size_t fit = 0, slash = 0;
                    for (size_t i = 1; i <= current.size(); ++i) {
                        // A byte of the form 10xxxxxx continues a character, so a cut before it
                        // would split that character.
                        if (i < current.size() && (uint8_t(current[i]) & 0xC0) == 0x80)
                            continue;
                        if (width(current.substr(0, i)) > boxWidth + 0.5f)
                            break;
                        fit = i;
                        if (current[i - 1] == '/')
                            slash = i;
                    }
                    // A slash wins even when more would fit. If "/home/mus" is what fits of
                    // "/home/music/song", fit is 9 and slash is 6, so "/home/" is emitted and
                    // "music/song" remains.
                    size_t cut = slash > 0 ? slash : fit;
                    if (cut == 0)  // not even one glyph fits: one per line
                        for (cut = 1;
                             cut < current.size() && (uint8_t(current[cut]) & 0xC0) == 0x80;)
                            ++cut;
                    emit(current.substr(0, cut));
                    current.erase(0, cut);
                }
                at = end + 1;
            }
            emit(std::move(current));
        }
        Measure(text, out, unit);
        return out;
    }

    // Shortens the line from its end (or its start) until it and an ellipsis there fit `width`.
    void Ellipsis(const Text& text, TextLine& line, float width, float unit, bool atStart) const {
        static const std::string kEllipsis = "\u2026";
        if (line.runs.empty())
            return;
        // Fetched anew after each change to the runs, because erasing a run invalidates references
        // into the vector.
        auto edge = [atStart](TextLine& l) -> std::string& {
            return atStart ? l.runs.front().text : l.runs.back().text;
        };
        auto mark = [atStart](std::string& t) {
            if (atStart)
                t.insert(0, kEllipsis);
            else
                t += kEllipsis;
        };
        auto marked = [&] {
            TextLine l = line;
            mark(edge(l));
            return l;
        };
        // The line is measured on a copy that already carries the ellipsis, so the mark's own
        // width is allowed for.
        while (LineWidth(text, marked(), unit) > width + 0.5f) {
            // An emptied run is removed so that shortening goes on in its neighbour. One run
            // always stays, because the ellipsis needs a run to be written into.
            while (line.runs.size() > 1 && edge(line).empty())
                line.runs.erase(atStart ? line.runs.begin() : line.runs.end() - 1);
            std::string& t = edge(line);
            // Nothing is left to remove. The ellipsis is then drawn alone, even where it is wider
            // than the box.
            if (t.empty())
                break;
            // One whole UTF-8 character off the edge.
            if (atStart) {
                // The first byte always goes, then the continuation bytes that belong to it.
                size_t cut = 1;
                while (cut < t.size() && (uint8_t(t[cut]) & 0xC0) == 0x80)
                    ++cut;
                t.erase(0, cut);
            } else {
                // Walks back over continuation bytes to the byte that starts the last character
                // and erases from there.
                size_t cut = t.size() - 1;
                while (cut > 0 && (uint8_t(t[cut]) & 0xC0) == 0x80)
                    --cut;
                t.erase(cut);
            }
        }
        // "Hello " becomes "Hello…", without a gap before the dots.
        std::string& t = edge(line);
        while (!atStart && !t.empty() && t.back() == ' ')
            t.pop_back();
        mark(t);
    }

    // Keeps the lines that fit the box's height (one at least), the first ones, or the last
    // ones when the end matters; a line too wide, and the kept line next to those left out,
    // get the ellipsis.
    void Ellipsize(const Text& text, TextLayout& l, const Rect& r, float unit, bool keepEnd) const {
        // With the order reversed, one loop from the front serves both cases. The lines are turned
        // back before the final measuring.
        if (keepEnd) {
            std::reverse(l.lines.begin(), l.lines.end());
            std::reverse(l.sizes.begin(), l.sizes.end());
        }
        // With four lines of 20 px in a box 50 px high, 20 and 40 fit and 60 does not, so two
        // lines stay and the second gets the ellipsis.
        size_t keep = 0;
        float height = 0;
        while (keep < l.lines.size() && height + l.sizes[keep].y <= r.height + 0.5f)
            height += l.sizes[keep++].y;
        // A box lower than a single line still shows one, which DrawText then clips.
        keep = std::max<size_t>(keep, 1);
        const bool dropped = keep < l.lines.size();
        // `sizes` keeps its extra entries for now. The first `keep` still match the lines, and
        // Measure rebuilds the list at the end.
        l.lines.resize(keep);
        for (size_t i = 0; i < keep; ++i) {
            // The last kept line is marked even if it is narrow enough, to show that more text
            // follows or came before.
            if (l.sizes[i].x <= r.width + 0.5f && !(dropped && i + 1 == keep))
                continue;
            if (keepEnd)
                Ellipsis(text, l.lines[i], r.width, unit, true);
            else
                Ellipsis(text, l.lines[i], r.width, unit, false);
        }
        if (keepEnd)
            std::reverse(l.lines.begin(), l.lines.end());
        Measure(text, l, unit);
    }

    // Lays the text out, shrinks or shortens it if it overflows and may not simply be cut, then
    // draws it line by line and run by run. The result reports the scale used, whether there is an
    // ellipsis or a cut, and the words actually shown. `r` gives only the box's size; the position
    // comes from pmin and pmax.
    DrawnText DrawText(ImDrawList* dl, const Text& text, const Rect& r, float unit,
                       const Color& color, ImVec2 pmin, ImVec2 pmax) const {
        DrawnText drawn;
        drawn.text = &text;
        const std::vector<TextLine> source = text.Lines();
        TextLayout l = Layout(text, source, unit, r.width);
        // Overflow::Cut skips both remedies and leaves the surplus to the clip below.
        if (!l.Fits(r) && text.overflow != Text::Overflow::Cut) {
            // Smaller in steps of a twentieth until it fits, then the ellipsis.
            const float least = std::clamp(text.minFitScale, 0.05f, 1.f);
            bool fitted = false;
            // With a minFitScale of 0.8 this tries 0.95, 0.90, 0.85 and 0.80; the small tolerance
            // keeps float rounding from losing the last one. At 1 no step is tried and the
            // ellipsis comes at full size.
            for (int step = 1; !fitted && 1.f - 0.05f * float(step) >= least - 1e-4f; ++step) {
                drawn.scale = 1.f - 0.05f * float(step);
                // Starts again from the source lines, because a smaller size breaks them at other
                // words.
                l = Layout(text, source, unit * drawn.scale, r.width);
                fitted = l.Fits(r);
            }
            if (!fitted) {
                // The least scale need not be one of the steps: for 0.83 the loop ends at 0.85 and
                // this takes 0.83.
                drawn.scale = least;
                l = Layout(text, source, unit * least, r.width);
                Ellipsize(text, l, r, unit * least, text.overflow == Text::Overflow::FitKeepEnd);
                drawn.ellipsis = true;
            }
        }
        const float u = unit * drawn.scale;
        // The alignment's number holds both directions, three columns per row. A value of 5 gives
        // column 2 and row 1, which is right and middle.
        int col = int(text.alignment) % 3, row = int(text.alignment) / 3;
        float y = row == 0   ? pmin.y
                  : row == 1 ? (pmin.y + pmax.y - l.total) * 0.5f
                             : pmax.y - l.total;
        // A text stays inside its box: what does not fit is cut at the edge. Texts that fit
        // need no clip of their own, which keeps them in one draw call.
        drawn.cut = !l.Fits(r);
        for (const TextLine& line : l.lines)
            drawn.shown += (drawn.shown.empty() ? "" : "\n") + line.PlainText();
        // Intersects with the clip already in force, so a text inside a mask is still held to the
        // mask.
        if (drawn.cut)
            dl->PushClipRect(pmin, pmax, true);
        for (size_t li = 0; li < l.lines.size(); ++li) {
            // Each line is aligned by its own width, not by the widest.
            float x = col == 0   ? pmin.x
                      : col == 1 ? (pmin.x + pmax.x - l.sizes[li].x) * 0.5f
                                 : pmax.x - l.sizes[li].x;
            for (const TextRun& run : l.lines[li].runs) {
                const float px = RunPx(text, run, u);
                ImFont* f = Font(run.bold, run.italic, px);
                Color rc = run.color;
                // The widget's final alpha is applied as a ratio to the text's own, so runs fade
                // together with their parents yet keep their differences. With a text alpha of 0.8
                // and a final alpha of 0.4, a run at 0.8 is drawn at 0.4. The lower bound avoids a
                // division by zero.
                rc.a *= color.a / std::max(text.color.a, 1e-4f);
                // Centres the run in its line's height, so runs of different sizes share a middle.
                // The value is the top of the glyphs, which is what AddText expects.
                float baseline = y + (l.sizes[li].y - px) * 0.5f;
                // Whole pixels keep the glyphs sharp. `x` itself is left unrounded, so the error
                // does not grow from run to run.
                ImVec2 at(std::round(x), std::round(baseline));
                const float ring = text.outlineWidth * u;
                if (ring > 0 && text.outlineColor.a > 0) {
                    // Copies around the glyphs, on the circle and between its axes, so that
                    // the ring has no gaps at the diagonals.
                    Color oc = text.outlineColor;
                    // The outline fades with its text.
                    oc.a *= rc.a;
                    const ImU32 ink = ToImColor(oc);
                    // Copies on a wide ring lie further apart, so above 2.5 px their number
                    // doubles.
                    const int steps = ring > 2.5f ? 16 : 8;
                    for (int k = 0; k < steps; ++k) {
                        const float a = 6.2831853f * float(k) / float(steps);
                        dl->AddText(f, px,
                                    ImVec2(at.x + std::round(ring * std::cos(a)),
                                           at.y + std::round(ring * std::sin(a))),
                                    ink, run.text.c_str());
                    }
                } else if (0.3f * rc.r + 0.59f * rc.g + 0.11f * rc.b > 0.7f && px >= 18.f) {
                    // Light text gets a faint shadow so that it reads on a bright sky.
                    Color sh(0.2f, 0.1f, 0.35f, 0.28f * rc.a);
                    // A twentieth of the size and at least one pixel: 2 px for text of 40 px.
                    float d = std::max(1.f, std::round(px * 0.05f));
                    dl->AddText(f, px, ImVec2(at.x, at.y + d), ToImColor(sh), run.text.c_str());
                }
                // The glyphs come after the outline or shadow, which would otherwise cover them.
                dl->AddText(f, px, at, ToImColor(rc), run.text.c_str());
                x += f->CalcTextSizeA(px, FLT_MAX, 0, run.text.c_str()).x;
            }
            y += l.sizes[li].y;
        }
        if (drawn.cut)
            dl->PopClipRect();
        return drawn;
    }

    // --- particles

    void DrawParticles(ImDrawList* dl, const ParticleGraphic& g, const Rect& r, float unit,
                       const Color& color, float height) const {
        // The particles belong to an emitter on the graphic's own object. Without one there is
        // nothing to draw.
        const ParticleEmitter* e = g.gameObject().GetComponent<ParticleEmitter>();
        if (!e)
            return;
        // An empty or unknown sprite gives 0, and the particles are then drawn as discs.
        const unsigned glyph = g.sprite.empty() ? 0 : UiRenderer::IconGlyph(g.sprite);
        std::string s;
        if (glyph)
            AppendUtf8(s, glyph);
        const Vec2 c = r.center();
        for (const Particle& p : e->particles()) {
            // Each particle's colour is multiplied by the graphic's, so fading the graphic fades
            // them all.
            Color pc(p.color.r * color.r, p.color.g * color.g, p.color.b * color.b,
                     p.color.a * color.a);
            if (pc.a <= 0.001f)
                continue;
            // Positions are offsets from the box's centre in canvas units with y up; subtracting
            // from the height turns them into ImGui's direction.
            const ImVec2 at(c.x + p.position.x * unit, height - (c.y + p.position.y * unit));
            // Tiny particles are held at one pixel so that they do not vanish.
            const float size = std::max(1.f, p.size * unit);
            if (glyph) {
                ImFont* f = Font(false, false, size);
                const ImVec2 box = f->CalcTextSizeA(size, FLT_MAX, 0, s.c_str());
                dl->AddText(f, size, ImVec2(at.x - box.x * 0.5f, at.y - box.y * 0.5f),
                            ToImColor(pc), s.c_str());
            } else {
                dl->AddCircleFilled(at, size * 0.5f, ToImColor(pc), 12);
            }
        }
    }

    // Pictures by file, loaded on first use and kept; a file that cannot be read is logged
    // once and drawn as a plain rectangle.
    std::map<std::string, GLuint> textures;
    GLuint Texture(const std::string& sprite) {
        if (auto it = textures.find(sprite); it != textures.end())
            return it->second;
        // The entry is made with 0 before the file is read. A failure therefore leaves 0 behind,
        // and the next call finds it and does not touch the disk again. A std::map keeps the
        // reference valid.
        GLuint& tex = textures[sprite];
        fs::path file = sprite;
        if (file.is_relative())
            file = paths::AssetDir() / file;
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        if (!ReadPng(file.string(), w, h, rgba)) {
            log::Warning("cannot read the picture " + file.string());
            return tex = 0;
        }
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return tex;
    }
};

static bool IsPicture(const std::string& sprite) {
    // The comparison is case-sensitive, and something must stand before the extension: "a.png"
    // counts, ".png" alone does not.
    return sprite.size() > 4 && sprite.compare(sprite.size() - 4, 4, ".png") == 0;
}

std::string UiRenderer::FindFont(const std::string& fileName) {
    // Failed searches are remembered too, as an empty string, so each name costs one walk through
    // the font directories. A font installed later is found only after a restart.
    static std::map<std::string, std::string> cache;
    if (auto it = cache.find(fileName); it != cache.end())
        return it->second;
    std::string found;
    for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
        std::error_code ec;
        if (!fs::is_directory(root, ec))
            continue;
        // The error_code forms keep the walk from throwing. An error ends the search in this root,
        // and the next root is still tried.
        for (auto it = fs::recursive_directory_iterator(
                 root, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->path().filename() == fileName) {
                found = it->path().string();
                break;
            }
        }
        // The first root with a match wins.
        if (!found.empty())
            break;
    }
    cache[fileName] = found;
    return found;
}

unsigned UiRenderer::IconGlyph(const std::string& sprite) {
    // "icon:heart" and "heart" both give 0xF004. An unknown name gives 0, which callers take to
    // mean that there is no glyph.
    std::string name = sprite.rfind("icon:", 0) == 0 ? sprite.substr(5) : sprite;
    auto it = Icons().find(name);
    return it == Icons().end() ? 0 : it->second;
}

// Creates a private ImGui context, fills its font atlas and starts the backends. Missing fonts are
// logged and replaced by fallbacks instead of being treated as errors. `sdlWindow` may be null,
// and then only the GL backend runs.
UiRenderer::UiRenderer(void* sdlWindow) : impl_(std::make_unique<Impl>()) {
    IMGUI_CHECKVERSION();
    impl_->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(impl_->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of ours to remember between runs
    io.LogFilename = nullptr;

    std::string regular = FindFont("DejaVuSans.ttf"), bold = FindFont("DejaVuSans-Bold.ttf");
    std::string italic = FindFont("DejaVuSans-Oblique.ttf");
    std::string boldItalic = FindFont("DejaVuSans-BoldOblique.ttf");
    std::string icons = FindFont("fontawesome-webfont.ttf");
    if (icons.empty())
        icons = FindFont("FontAwesome.otf");
    // Pairs of first and last code point, ended by a zero. Static because ImGui keeps the pointer
    // until the atlas is built. The ellipsis that shortened texts end in, 0x2026, lies in the
    // second pair.
    static const ImWchar kText[] = {0x0020, 0x024F, 0x2010, 0x203A, 0x20AC, 0x20AC, 0x2190,
                                    0x2199, 0x2605, 0x2606, 0x266A, 0x266B, 0};
    // One range per named icon, ended by a zero; ImGui reads it until the atlas is built.
    static const std::vector<ImWchar> kIcons = [] {
        // The set sorts the code points and drops repeats, so a glyph with several names is baked
        // once.
        std::set<ImWchar> glyphs;
        for (const auto& [name, glyph] : Icons())
            glyphs.insert(ImWchar(glyph));
        std::vector<ImWchar> ranges;
        for (ImWchar g : glyphs)
            ranges.insert(ranges.end(), {g, g});
        ranges.push_back(0);
        return ranges;
    }();
    // Gives null for a font that was not found, which leaves the slot empty for Font to fall back
    // from.
    auto add = [&](const std::string& path, float size, bool withIcons) -> ImFont* {
        if (path.empty())
            return nullptr;
        ImFontConfig cfg;
        // Large glyphs gain nothing from horizontal oversampling but a quarter of the atlas each.
        cfg.OversampleH = size >= 40 ? 1 : 2;
        cfg.OversampleV = 1;
        ImFont* f = io.Fonts->AddFontFromFileTTF(path.c_str(), size, &cfg, kText);
        if (f && withIcons && !icons.empty()) {
            // A merged font goes into the one added just before it, so this must follow the text
            // font directly. It lets one ImFont hold both letters and icons. The minimum advance
            // gives narrow icons a full square of width.
            ImFontConfig merge;
            merge.MergeMode = true;
            merge.PixelSnapH = true;
            merge.GlyphMinAdvanceX = size;
            io.Fonts->AddFontFromFileTTF(icons.c_str(), size * 0.9f, &merge, kIcons.data());
        }
        return f;
    };
    for (int s = 0; s < 2; ++s) {
        impl_->fonts[0][s] = add(regular, impl_->baked[s], true);
        impl_->fonts[1][s] = add(bold, impl_->baked[s], true);
    }
    // The slanted styles are baked once at 40 px and serve both sizes, which saves atlas space.
    // They carry no icons.
    impl_->fonts[2][1] = add(italic, 40.f, false);
    impl_->fonts[3][1] = add(boldItalic, 40.f, false);
    impl_->fonts[2][0] = impl_->fonts[2][1];
    impl_->fonts[3][0] = impl_->fonts[3][1];
    fontsLoaded_ = impl_->fonts[0][0] != nullptr;
    if (!fontsLoaded_) {
        log::Warning(
            "DejaVu Sans was not found under /usr/share/fonts (fonts-dejavu-core); "
            "texts use the built-in font");
        // Keeps the atlas from being empty, which Font's last fallback depends on.
        io.Fonts->AddFontDefault();
    }
    if (icons.empty())
        log::Warning("Font Awesome was not found (fonts-font-awesome); icons are not drawn");

    // Takes the context that is current at this moment, so the caller must have made its own
    // current first.
    if (sdlWindow)
        impl_->sdlBackend = ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(sdlWindow),
                                                         SDL_GL_GetCurrentContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

// Textures and backends go before the ImGui context they are registered with, and the GL context
// must still be current. SdlWindow's teardown sees to that before it drops this object.
UiRenderer::~UiRenderer() {
    ImGui::SetCurrentContext(impl_->context);
    for (auto& [name, tex] : impl_->textures)
        if (tex)
            glDeleteTextures(1, &tex);
    ImGui_ImplOpenGL3_Shutdown();
    if (impl_->sdlBackend)
        ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(impl_->context);
}

// Builds one ImGui frame from the canvases and draws it into whichever framebuffer the caller has
// bound. Width and height are the drawable's size in pixels.
void UiRenderer::Render(Engine& engine, int width, int height, double deltaTime) {
    Impl& I = *impl_;
    ImGui::SetCurrentContext(I.context);
    ImGui_ImplOpenGL3_NewFrame();
    if (I.sdlBackend)
        ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The widgets are laid out in drawable pixels; draw in the same units.
    io.DisplaySize = ImVec2(float(width), float(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui requires a time step above zero, and a first or paused frame may bring none.
    io.DeltaTime = deltaTime > 0 ? float(deltaTime) : 1.f / 60.f;
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    drawnTexts_.clear();
    auto H = float(height);
    // Widget rects are y-up from the bottom; ImGui's are y-down from the top.
    auto toIm = [H](const Rect& r) {
        return std::pair{ImVec2(r.x, H - r.yMax()), ImVec2(r.xMax(), H - r.y)};
    };

    // World-space canvases (signs over the track) first, far to near, under the screen's.
    Camera* camera = Camera::main();
    // A main camera that belongs to another engine is of no use here, and without a camera the
    // world canvases are left out of this frame.
    if (camera && &camera->engine() != &engine)
        camera = nullptr;
    // The number is the negated depth for world canvases, so ascending order runs from far to
    // near: depth 50 sorts as -50, ahead of -10. Screen canvases get -1e30 purely as a marker.
    std::vector<std::pair<float, Canvas*>> order;
    for (Canvas* canvas : Canvas::AllInDrawOrder()) {
        if (&canvas->engine() != &engine)
            continue;
        if (canvas->renderMode != Canvas::RenderMode::WorldSpace)
            order.push_back({-1e30f, canvas});
        else if (camera)
            order.push_back(
                {-camera->WorldToScreenPoint(canvas->transform().position()).z, canvas});
    }
    // Screen canvases compare equal to each other, so the stable sort keeps them in the order
    // AllInDrawOrder gave.
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) {
        bool wa = a.first > -1e30f, wb = b.first > -1e30f;
        if (wa != wb)
            return wa;  // world canvases before screen ones
        return wa && a.first < b.first;
    });

    for (auto& [depth, canvas] : order) {
        bool world = canvas->renderMode == Canvas::RenderMode::WorldSpace;
        float canvasScale = canvas->scaleFactor();
        Mat4 canvasToWorld(1);
        Rect canvasBox;
        if (world) {
            canvasToWorld = canvas->transform().LocalToWorld();
            canvasBox = RectTransform::Of(canvas->gameObject()).rect();
        }
        for (Graphic* g : canvas->GraphicsInDrawOrder()) {
            // Graphics skipped here or below are not drawn at all, so their texts do not appear in
            // drawnTexts_ either.
            if (!g->drawn())
                continue;
            Color color = g->finalColor();
            if (color.a <= 0.001f)
                continue;
            Rect r = g->screenRect();
            float worldUnit = 0;
            if (world) {
                // Canvas units to the canvas's local plane, to the world, to the screen; the
                // widget is drawn as the screen box around its corners, facing the viewer.
                float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
                // A point behind the near plane projects to a meaningless place, so a single such
                // corner drops the whole widget.
                bool behind = false;
                for (Vec2 c : {Vec2(r.x, r.y), Vec2(r.xMax(), r.y), Vec2(r.x, r.yMax()),
                               Vec2(r.xMax(), r.yMax())}) {
                    // Adding the canvas box's corner moves the point from coordinates counted from
                    // that corner into the canvas's local plane, where the matrix applies.
                    Vec3 w = Vec3(canvasToWorld * Vec4(c.x + canvasBox.x, c.y + canvasBox.y, 0, 1));
                    Vec3 sp = camera->WorldToScreenPoint(w);
                    behind |= sp.z <= camera->nearClipPlane;
                    lo[0] = std::min(lo[0], sp.x);
                    lo[1] = std::min(lo[1], sp.y);
                    hi[0] = std::max(hi[0], sp.x);
                    hi[1] = std::max(hi[1], sp.y);
                }
                if (behind || r.height <= 0)
                    continue;
                // Pixels per canvas unit at this distance: a widget 40 units high that covers 120
                // px gives 3.
                worldUnit = (hi[1] - lo[1]) / r.height;
                r = {lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]};
            }
            // Pressed buttons sink a little: the feedback a finger expects.
            auto* sel = g->gameObject().GetComponent<Selectable>();
            if (sel && sel->pressed() && sel->IsInteractable()) {
                Vec2 c = r.center();
                // Shrinks the box to 96% about its centre, so 100x50 becomes 96x48.
                r = {c.x - r.width * 0.48f, c.y - r.height * 0.48f, r.width * 0.96f,
                     r.height * 0.96f};
            }
            Rect clip{0, 0, float(width), float(height)};
            Rect mask;
            // Masks are screen rectangles, so they apply to screen canvases only. The result never
            // reaches beyond the frame.
            if (!world && g->clipRect(mask))
                clip = clip.Intersect(mask);
            // Entirely masked out, so it is not worth a draw call.
            if (clip.width <= 0 || clip.height <= 0)
                continue;
            // Only masked widgets change the clip: every change costs a draw call.
            bool masked = clip.x > 0 || clip.y > 0 || clip.xMax() < float(width) ||
                          clip.yMax() < float(height);
            auto [cmin, cmax] = toIm(clip);
            if (masked)
                dl->PushClipRect(cmin, cmax, false);
            // Screen canvases combine the canvas's scale factor with the widget's own scale.
            float unit = world ? worldUnit : canvasScale * g->rectTransform().canvasScale().y;
            auto [pmin, pmax] = toIm(r);

            // The first cast that matches decides how the graphic is drawn; a graphic of any other
            // kind puts nothing in the list.
            if (auto* particles = dynamic_cast<ParticleGraphic*>(g)) {
                I.DrawParticles(dl, *particles, r, unit, color, H);
            } else if (auto* img = dynamic_cast<Image*>(g)) {
                // At half the shorter side the ends are fully round, and a larger radius would
                // have no meaning.
                float radius =
                    std::min({img->cornerRadius * unit, r.width * 0.5f, r.height * 0.5f});
                const bool picture = IsPicture(img->sprite);
                // The sprite is tried as a picture, then as an icon, then as a circle or ring, and
                // last comes the plain rectangle. A picture that failed to load has texture 0 and
                // no glyph, so it ends as the rectangle.
                const GLuint tex = picture ? I.Texture(img->sprite) : 0;
                unsigned glyph = img->sprite.empty() || picture ? 0 : IconGlyph(img->sprite);
                if (tex) {
                    dl->AddImageRounded(ImTextureID(intptr_t(tex)), pmin, pmax, ImVec2(0, 0),
                                        ImVec2(1, 1), ToImColor(color), radius);
                } else if (glyph) {
                    std::string s;
                    AppendUtf8(s, glyph);
                    // The icon is as large as the shorter side allows and is centred by its
                    // measured size.
                    float px = std::min(r.width, r.height);
                    ImFont* f = I.Font(false, false, px);
                    ImVec2 size = f->CalcTextSizeA(px, FLT_MAX, 0, s.c_str());
                    ImVec2 at(pmin.x + (r.width - size.x) * 0.5f,
                              pmin.y + (r.height - size.y) * 0.5f);
                    dl->AddText(f, px, at, ToImColor(color), s.c_str());
                } else if (img->sprite == "circle" || img->sprite == "ring") {
                    ImVec2 c((pmin.x + pmax.x) * 0.5f, (pmin.y + pmax.y) * 0.5f);
                    float rad = std::min(r.width, r.height) * 0.5f;
                    // The stroke lies on both sides of its path, so the path is pulled in by half
                    // the stroke. With rad 50 and unit 1 it covers 46 to 50 and stays inside the
                    // box.
                    if (img->sprite == "ring")
                        dl->AddCircle(c, rad - unit * 2, ToImColor(color), 48, unit * 4);
                    else
                        dl->AddCircleFilled(c, rad, ToImColor(color), 48);
                } else {
                    if (sel && radius > 0 && color.a > 0.9f) {
                        // A soft shadow lifts buttons off the scene.
                        Color shadow(0.1f, 0.08f, 0.25f, 0.22f * color.a);
                        ImVec2 off(0, std::max(2.f, 4.f * unit));
                        dl->AddRectFilled(ImVec2(pmin.x, pmin.y + off.y),
                                          ImVec2(pmax.x, pmax.y + off.y), ToImColor(shadow),
                                          radius);
                    }
                    ImVec2 a = pmin, b = pmax;
                    bool radial = false;
                    if (img->type == Image::Type::Filled) {
                        float t = std::clamp(img->fillAmount, 0.f, 1.f);
                        switch (img->fillMethod) {
                            case Image::FillMethod::Horizontal:
                                // Origin 0 fills from the left edge, any other from the right.
                                if (img->fillOrigin == 0)
                                    b.x = a.x + (b.x - a.x) * t;
                                else
                                    a.x = b.x - (b.x - a.x) * t;
                                break;
                            case Image::FillMethod::Vertical:
                                // Origin 0 fills from the bottom, which is the larger y here. For
                                // a box from 100 to 200 and t = 0.25 the top edge moves to 200 -
                                // 25 = 175.
                                if (img->fillOrigin == 0)
                                    a.y = b.y - (b.y - a.y) * t;
                                else
                                    b.y = a.y + (b.y - a.y) * t;
                                break;
                            default:
                                radial = true;
                                break;
                        }
                    }
                    if (radial) {
                        float t = std::clamp(img->fillAmount, 0.f, 1.f);
                        // The full sweep in multiples of pi: a quarter turn, a half turn or a
                        // whole one.
                        float span = img->fillMethod == Image::FillMethod::Radial90    ? 0.5f
                                     : img->fillMethod == Image::FillMethod::Radial180 ? 1.f
                                                                                       : 2.f;
                        ImVec2 c((pmin.x + pmax.x) * 0.5f, (pmin.y + pmax.y) * 0.5f);
                        // Half the diagonal reaches the corners, and the clip trims the pie back
                        // to the box. A 60x80 box needs a radius of 50.
                        float rad = std::hypot(r.width, r.height) * 0.5f;
                        // Straight up, since y points down; for the same reason a positive sweep
                        // runs clockwise on the screen. A full-turn fill at 0.25 sweeps half of
                        // pi, from twelve o'clock to three.
                        float start = -float(M_PI) * 0.5f;
                        float sweep = span * float(M_PI) * t * (img->fillClockwise ? 1.f : -1.f);
                        dl->PushClipRect(pmin, pmax, true);
                        dl->PathLineTo(c);
                        dl->PathArcTo(c, rad, start, start + sweep, 48);
                        dl->PathFillConvex(ToImColor(color));
                        dl->PopClipRect();
                    } else if (b.x > a.x && b.y > a.y) {
                        // The fill cuts the rounded shape rather than rounding the cut.
                        bool cut = a.x != pmin.x || a.y != pmin.y || b.x != pmax.x || b.y != pmax.y;
                        if (cut)
                            dl->PushClipRect(a, b, true);
                        dl->AddRectFilled(pmin, pmax, ToImColor(color), radius);
                        if (cut)
                            dl->PopClipRect();
                    }
                }
            } else if (auto* text = dynamic_cast<Text*>(g)) {
                // One record per text in drawing order. Each holds a pointer to its Text, so it is
                // good only while that object lives.
                drawnTexts_.push_back(I.DrawText(dl, *text, r, unit, color, pmin, pmax));
            }
            if (masked)
                dl->PopClipRect();
        }
        // Caret of the focused input field, blinking at half a second.
        for (Graphic* g : canvas->GraphicsInDrawOrder()) {
            if (world)
                break;
            // The field is looked up from the graphic's object upwards, and only the graphic that
            // is the field's own text gets the caret.
            auto* field = g->gameObject().GetComponentInParent<InputField>();
            if (!field || !field->isFocused() || g != static_cast<Graphic*>(field->textComponent))
                continue;
            if (std::fmod(engine.time().unscaledTime, 1.0) > 0.5)
                continue;
            Text* t = field->textComponent;
            Rect r = t->screenRect();
            float px = t->fontSize * canvasScale * t->rectTransform().canvasScale().y;
            std::string plain = t->PlainText();
            // Measured as a single line in the regular font.
            float w = I.Font(false, false, px)->CalcTextSizeA(px, FLT_MAX, 0, plain.c_str()).x;
            int col = int(t->alignment) % 3;
            // The caret stands at the end of the text: after its width when left-aligned, half the
            // width past the centre when centred, at the box's edge when right-aligned.
            float x = col == 0 ? r.x + w : col == 1 ? r.center().x + w * 0.5f : r.xMax();
            float cy = H - r.center().y;
            // The line is 1.2 times the font size high, centred on the box and two pixels clear of
            // the text.
            dl->AddLine(ImVec2(x + 2, cy - px * 0.6f), ImVec2(x + 2, cy + px * 0.6f),
                        ToImColor(t->finalColor()), std::max(1.f, px * 0.08f));
        }
    }

    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    // Counts the commands ImGui is left with after batching, so each change of clip or texture
    // shows up in the number.
    drawCalls_ = 0;
    for (int i = 0; i < data->CmdListsCount; ++i)
        drawCalls_ += data->CmdLists[i]->CmdBuffer.Size;
    ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace zv
