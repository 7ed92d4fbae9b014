// Window tests: a private Xvfb with Mesa's software renderer, a hidden window, the real
// renderer, and pixels read back from the frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particles.h"
#include "platform/engine/render_settings.h"
#include "platform/render/png.h"
#include "platform/render/sdl_window.h"
#include "platform/render/xvfb.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

// Drives the real window and engine in-process and checks what comes out: pixel colours, draw
// statistics, drawn-text records, input state and window notices. A global environment starts the
// shared display before the first test, and the fixture then gives each window test its own engine
// and hidden window. A test builds its scene, queues any SDL events, and calls Frame, which feeds
// those events to the engine, steps it, draws and reads the pixels back. Checks then use At,
// mostly at spots found by projecting world points through the camera. The command-line test at
// the end uses only the display and runs the program as a child process.
constexpr int kW = 320, kH = 240;

// One X server for the whole test binary.
std::unique_ptr<XvfbDisplay>& Display() {
    // Built on first use, so other static initialisers may call this in any order. A null pointer
    // means the server is not running, and the tests then skip.
    static std::unique_ptr<XvfbDisplay> display;
    return display;
}
// Filled in by XvfbDisplay::Start through the pointer passed in SetUp, and read only for the skip
// messages.
std::string& DisplayError() {
    static std::string why;
    return why;
}

// GoogleTest runs SetUp once before the first test and TearDown after the last. A failed start
// leaves the pointer null without failing here; each test decides what to do about it.
class XvfbEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { Display() = XvfbDisplay::Start(&DisplayError()); }
    void TearDown() override { Display().reset(); }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// the environment and deletes it, so nothing here may.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Channels run from 0 to 255, held as int so that sums and differences of them cannot wrap. At
// drops the alpha.
struct Pixel {
    int r, g, b;
};

// GoogleTest makes a new fixture for each test, so objects, window and pixels never carry over.
// RenderSettings is reached through a static call instead, which is why it is reset both before
// and after a test.
class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Display())
            GTEST_SKIP() << "Xvfb cannot start (" << DisplayError()
                         << "); the window tests need the xvfb package";
        RenderSettings::Reset();
        WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.hidden = true;
        // With vsync and multisampling off, presenting need not wait for a refresh and box edges
        // are not averaged with what lies behind them.
        o.vsync = false;
        o.msaaSamples = 0;
        // One window unit must be one pixel: the tests use the same fixed coordinates for mouse
        // events, widgets and the pixels read back.
        o.highDpi = false;
        o.resizable = false;
        std::string why;
        window = SdlWindow::Open(o, &why);
        ASSERT_TRUE(window) << why;
        // The tests' fixed coordinates hold only at exactly this size, so another size stops the
        // test here.
        ASSERT_EQ(window->width(), kW);
        ASSERT_EQ(window->height(), kH);
    }
    // Also runs after a skipped or failed SetUp, when window is still null; resetting a null
    // pointer does nothing. The engine goes before the window it was drawn in.
    void TearDown() override {
        engine.reset();
        window.reset();
        RenderSettings::Reset();
    }

    // One frame: events in, engine step, draw.
    void Frame() {
        // Events go in before the step, so whatever a test queued is seen by the game in this same
        // frame.
        window->PumpEvents(engine->input());
        engine->Step();
        window->RenderFrame(*engine);
        window->Present();
        // The assert returns from Frame only; it does not end the test that called it.
        ASSERT_TRUE(window->ReadPixels(pixels, pw, ph));
    }
    // x, y in pixels from the bottom-left, as the widgets and cameras count.
    Pixel At(int x, int y) const {
        // The buffer holds four bytes per pixel with the top row first, so y is flipped. In a
        // 320x240 frame, At(5, 5) reads row 234 and starts at byte (234 * 320 + 5) * 4 = 299540.
        // There is no range check: x must be below pw, y below ph, and neither negative.
        size_t i = (size_t(ph - 1 - y) * size_t(pw) + size_t(x)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // The solid black clear makes every pixel the scene leaves uncovered black, which the
    // background checks count on. No rotation is set, so a camera at negative z looks along +z
    // towards the origin.
    Camera& MakeCamera(Vec3 at) {
        GameObject& o = engine->CreateObject("Main Camera");
        o.tag = "MainCamera";
        o.transform().localPosition = at;
        auto& cam = o.AddComponent<Camera>();
        cam.backgroundColor = Color::Black();
        cam.clearFlags = Camera::ClearFlags::SolidColor;
        return cam;
    }
    // Only queues the event; the next Frame delivers it. SDL counts y from the top while At and
    // the widgets count from the bottom, so callers pass kH - y. The motion and button fields
    // share one union, so only those matching the type may be written.
    void PushMouse(Uint32 type, int x, int yFromTop) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = yFromTop;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = yFromTop;
        }
        SDL_PushEvent(&e);
    }

    // A white text on a black screen, in a box of `size` with its lower-left corner at `at`.
    Text& BoxedText(Vec2 at, Vec2 size, float fontSize) {
        // With no sky and a black background, any lit pixel must come from the text, which is what
        // Ink counts.
        RenderSettings::Current().sky = false;
        RenderSettings::Current().background = Color::Black();
        Canvas& canvas = CreateCanvas("ui");
        RectTransform& rt = CreateUiObject("label", &RectTransform::Of(canvas.gameObject()));
        // Zero anchors and a zero pivot make anchoredPosition the distance from the parent's
        // lower-left corner to the box's own.
        rt.anchorMin = rt.anchorMax = Vec2(0);
        rt.pivot = Vec2(0);
        rt.anchoredPosition = at;
        rt.sizeDelta = size;
        auto& text = rt.gameObject().AddComponent<Text>();
        text.fontSize = fontSize;
        text.color = Color::White();
        text.alignment = TextAnchor::MiddleLeft;
        return text;
    }
    // Lit pixels inside the box and outside it.
    std::pair<int, int> Ink(Vec2 at, Vec2 size) const {
        int inside = 0, outside = 0;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                Pixel p = At(x, y);
                // A channel sum below 30 counts as black: (9, 10, 10) is skipped, (10, 10, 10) is
                // ink.
                if (p.r + p.g + p.b < 30)
                    continue;
                // The upper bounds are exclusive: a box at (40, 100) of size (200, 50) covers x 40
                // to 239 and y 100 to 149.
                const bool in = x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y;
                (in ? inside : outside)++;
            }
        return {inside, outside};
    }

    // Declared before engine, so that by default too the engine is destroyed first.
    std::unique_ptr<SdlWindow> window;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    // The frame last read by Frame, laid out as At expects; pw and ph are its size and are valid
    // only after a Frame.
    std::vector<uint8_t> pixels;
    int pw = 0, ph = 0;
};

// Colours run from 0 to 1 and are scaled to 255, with 3 steps of slack for rounding: 0.2 becomes
// 51 and passes from 48 to 54.
void ExpectColor(Pixel p, Color c, const char* what) {
    EXPECT_NEAR(p.r, c.r * 255, 3) << what;
    EXPECT_NEAR(p.g, c.g * 255, 3) << what;
    EXPECT_NEAR(p.b, c.b * 255, 3) << what;
}

TEST_F(RenderTest, ThreeBoxesShowTheirColoursWhereTheCameraSeesThem) {
    RenderSettings::Current().fog = false;
    Camera& cam = MakeCamera({0, 0, -10});
    const Color colors[3] = {Color(1, 0, 0), Color(0, 1, 0), Color(0.2f, 0.4f, 1)};
    Vec3 centers[3] = {{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        GameObject& box = engine->CreateObject("box");
        box.transform().localPosition = centers[i];
        box.transform().localScale = Vec3(1.5f);
        auto mat = MakeMaterial("flat", colors[i]);
        // Unlit, so the pixel must equal the material's colour and can be compared directly.
        mat->lit = false;
        box.AddComponent<MeshRenderer>(Mesh::SharedBox(), mat);
    }
    Frame();
    for (int i = 0; i < 3; ++i) {
        Vec3 s = cam.WorldToScreenPoint(centers[i]);
        ExpectColor(At(int(s.x), int(s.y)), colors[i], "box centre");
    }
    // Left of the left box is x < 0 on screen too: the world is not mirrored.
    EXPECT_LT(cam.WorldToScreenPoint(centers[0]).x, kW / 2.f);
    // At scale 1.5 the left box spans x -3.75 to -2.25 and the middle one -0.75 to 0.75, so -1.5
    // is the middle of the gap.
    Vec3 gap = cam.WorldToScreenPoint({-1.5f, 0, 0});
    ExpectColor(At(int(gap.x), int(gap.y)), Color::Black(), "between boxes");
    ExpectColor(At(5, 5), Color::Black(), "corner");
    // Same mesh, three materials in one shading state: a single instanced call.
    EXPECT_EQ(window->stats().scene.drawCalls, 1);
    EXPECT_EQ(window->stats().scene.instances, 3);
    // A layer the camera leaves out of its mask is not drawn.
    engine->Find("box")->layer = 31;
    // Every bit but 31 is set. All three boxes share the name, and whichever one Find returned,
    // two must remain.
    cam.cullingMask = int(~(1u << 31));
    Frame();
    EXPECT_EQ(window->stats().scene.instances, 2);
}

TEST_F(RenderTest, LightingShadesFacesAndFogTintsTheFar) {
    Camera& cam = MakeCamera({0, 4, -8});
    // Tilts the camera down at the near box: from 4 up and 8 back, the origin lies about 27
    // degrees below the horizontal.
    cam.transform().localRotation = Euler(25, 0, 0);
    RenderSettings& rs = RenderSettings::Current();
    rs.fogColor = Color(0, 0, 1);
    // The near box is about 9 units from the camera, short of the fog's start; the far one is more
    // than 60 away, past its end.
    rs.fogStart = 20;
    rs.fogEnd = 40;
    auto mat = MakeMaterial("lit", Color(1, 0, 0));
    mat->rim = 0;
    GameObject& near = engine->CreateObject("near");
    near.AddComponent<MeshRenderer>(Mesh::SharedBox(), mat);
    GameObject& far = engine->CreateObject("far");
    far.transform().localPosition = {0, 0, 60};
    far.transform().localScale = Vec3(6);
    far.AddComponent<MeshRenderer>(Mesh::SharedBox(), mat);
    Frame();
    // The box reaches 0.5 from its centre, so these points lie on its top face and on the face
    // turned to the camera.
    Vec3 top = cam.WorldToScreenPoint({0, 0.5f, 0});
    Vec3 front = cam.WorldToScreenPoint({0, -0.2f, -0.5f});
    Pixel t = At(int(top.x), int(top.y)), f = At(int(front.x), int(front.y));
    EXPECT_GT(t.r, 100);
    EXPECT_LT(t.b, 60);
    EXPECT_NE(t.r, f.r);  // the lit top and the side differ
    // The far box's front face: z 60 less half its size of 6. The line of sight from height 4
    // passes well above the near box, so nothing hides this point.
    Vec3 fs = cam.WorldToScreenPoint({0, 0, 57});
    Pixel fp = At(int(fs.x), int(fs.y));
    EXPECT_GT(fp.b, 240);  // beyond the fog's end: fog colour only
    EXPECT_LT(fp.r, 10);
}

TEST_F(RenderTest, TransparentObjectsBlendBackToFront) {
    RenderSettings::Current().fog = false;
    MakeCamera({0, 0, -10});
    auto add = [&](float z, Color c) {
        GameObject& o = engine->CreateObject("glass");
        o.transform().localPosition = {0, 0, z};
        o.transform().localScale = Vec3(3, 3, 0.1f);
        auto m = MakeMaterial("glass", c);
        m->lit = false;
        m->blend = BlendMode::Transparent;
        o.AddComponent<MeshRenderer>(Mesh::SharedBox(), m);
    };
    // Made near first: drawn in creation order the far pane would cover the near one.
    add(0, Color(1, 0, 0, 0.5f));
    // The camera stands at z -10, so the larger z is the farther pane.
    add(2, Color(0, 1, 0, 0.5f));
    Frame();
    // Both panes cover the centre. Blended in the wrong order the two channels would trade places,
    // with red near 64 and green near 128.
    Pixel p = At(kW / 2, kH / 2);
    // Far green under near red: red 0.5, green 0.25.
    EXPECT_NEAR(p.r, 128, 4);
    EXPECT_NEAR(p.g, 64, 4);
}

TEST_F(RenderTest, ParticlesDrawAsGlowingQuads) {
    RenderSettings::Current().fog = false;
    MakeCamera({0, 0, -5});
    GameObject& o = engine->CreateObject("sparks");
    auto& ps = o.AddComponent<ParticleEmitter>();
    // Neither playing on awake nor running, the emitter adds nothing by itself, so the one
    // particle from Emit is the whole count. Zero speed and a point shape keep it at the origin,
    // in the middle of the frame, and its lifetime outlasts the test.
    ps.playOnAwake = false;
    ps.Stop();
    ps.startSpeed = 0;
    ps.shape = EmitterShape::Point;
    ps.startSize = 2;
    ps.startLifetime = 10;
    ps.startColor = Color(1, 0.5f, 0);
    ps.Emit(1);
    Frame();
    Pixel c = At(kW / 2, kH / 2);
    EXPECT_GT(c.r, 150);
    EXPECT_GT(c.r, c.g);
    ExpectColor(At(5, 5), Color::Black(), "outside the spark");
    EXPECT_EQ(window->stats().scene.particles, 1);
}

TEST_F(RenderTest, TextStaysInsideItsRect) {
    Text& text = BoxedText({40, 100}, {200, 50}, 36);
    // Longer than the box: what overflows must be cut, not spill.
    text.text = "Hello <b>Zorvane</b> and a long tail that overflows";
    Frame();
    const auto [inside, outside] = Ink({40, 100}, {200, 50});
    // Proves that something was drawn; a blank frame would pass the check below.
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(window->stats().uiDrawCalls >= 1);
}

// An outlined white text on a pale screen: where a glyph's white ends along a row, the ring's
// dark ink follows within its width; without the ring the glyph meets the pale screen.
TEST_F(RenderTest, AnOutlinedTextIsRingedInItsOutlineColour) {
    Text& text = BoxedText({20, 80}, {280, 80}, 48);
    // The three inks must be told apart by brightness alone: by the weights in luma, this
    // background is about 0.90, the outline about 0.10 and the text's white 1. The cuts at 0.97
    // and 0.35 fall between them.
    RenderSettings::Current().background = Color(0.85f, 0.9f, 1.f);
    text.text = "Ring 08";
    text.outlineColor = Color(0.1f, 0.08f, 0.24f);
    const struct {
        float width;
        bool ringed;
    } cases[] = {{0, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        text.outlineWidth = c.width;
        Frame();
        // Weighted brightness from 0 to 1, reading the frame just drawn for this case.
        auto luma = [&](int x, int y) {
            const Pixel p = At(x, y);
            return (0.3f * p.r + 0.59f * p.g + 0.11f * p.b) / 255.f;
        };
        int edges = 0, ringed = 0;
        for (int y = 80; y < 160; ++y)
            for (int x = 20; x + 6 < 300; ++x) {
                // An edge is a white pixel whose right neighbour is not white, so only the
                // right-hand sides of strokes count. The scan stops at x 293, which keeps the
                // look-ahead of five pixels inside the box.
                if (luma(x, y) <= 0.97f || luma(x + 1, y) > 0.97f)
                    continue;
                ++edges;
                // The ring is 3 wide; looking five pixels ahead leaves room for the blended pixels
                // on either side of it.
                for (int k = 1; k <= 5; ++k)
                    if (luma(x + k, y) < 0.35f) {
                        ++ringed;
                        break;
                    }
            }
        // Enough edges must be found for the ratio to mean something. A quarter of them may miss
        // the ring: of 48 edges, 36 must be ringed.
        EXPECT_GT(edges, 40);
        if (c.ringed)
            EXPECT_GE(ringed, edges * 3 / 4) << ringed << " of " << edges;
        else
            EXPECT_EQ(ringed, 0);
    }
}

TEST_F(RenderTest, APlainTextWiderThanItsBoxBreaksBetweenWords) {
    RenderSettings::Current().sky = false;
    RenderSettings::Current().background = Color::Black();
    Canvas& canvas = CreateCanvas("ui");
    RectTransform& rt = CreateUiObject("question", &RectTransform::Of(canvas.gameObject()));
    rt.anchorMin = rt.anchorMax = Vec2(0);
    rt.pivot = Vec2(0);
    rt.anchoredPosition = {40, 40};
    rt.sizeDelta = {220, 160};
    auto& text = rt.gameObject().AddComponent<Text>();
    // No overflow mode is set, so this covers what a Text does by default.
    text.text = "WOULD YOU LIKE TO PLAY AGAIN";
    text.fontSize = 30;
    text.color = Color::White();
    text.alignment = TextAnchor::MiddleCenter;
    Frame();
    // Ink in at least three bands of rows, and none outside the box.
    std::set<int> bands;
    int outside = 0;
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            Pixel p = At(x, y);
            if (p.r + p.g + p.b < 30)
                continue;
            if (x >= 40 && x < 260 && y >= 40 && y < 200)
                bands.insert((y - 40) / 36);
            else
                ++outside;
        }
    // Bands are 36 rows high, so the 160-row box has bands 0 to 4. One line at font size 30 can
    // straddle two of them at most, so a third means the text was broken.
    EXPECT_GE(bands.size(), 3u);
    EXPECT_EQ(outside, 0);
}

// A text set to fit its box is drawn smaller until it does; past its smallest size it is
// shortened with an ellipsis, at its end or, where its end matters, at its start. Its ink
// stays inside the box either way.
TEST_F(RenderTest, AFittingTextShrinksThenShortensWithAnEllipsis) {
    // One text and how it should be drawn: shrunk means a scale below 1, ellipsis that characters
    // were dropped, and starts and ends are what the shown string must begin and end with.
    struct Case {
        const char* text;
        Text::Overflow overflow;
        bool shrunk, ellipsis;
        const char* starts;
        const char* ends;
    };
    const Case cases[] = {
        {"Hello Zorvane Runner", Text::Overflow::Fit, true, false, "Hello", "Runner"},
        {"A long tail that overflows far beyond its box", Text::Overflow::Fit, true, true, "A long",
         "\u2026"},
        {"/home/player/songs/evenings/winter", Text::Overflow::FitKeepEnd, true, true, "\u2026",
         "winter"},
        {"Fits", Text::Overflow::Fit, false, false, "Fits", "Fits"},
    };
    Text& text = BoxedText({40, 100}, {200, 40}, 30);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        text.text = k.text;
        text.overflow = k.overflow;
        Frame();
        // The list must hold this frame's text alone on every pass, and the assert also guards the
        // index below.
        ASSERT_EQ(window->drawnTexts().size(), 1u);
        const DrawnText& d = window->drawnTexts()[0];
        EXPECT_EQ(d.text, &text);
        EXPECT_EQ(d.scale < 1, k.shrunk) << d.scale;
        // Shrinking stops at this scale; from there on the text is shortened instead.
        EXPECT_GE(d.scale, text.minFitScale);
        EXPECT_EQ(d.ellipsis, k.ellipsis);
        // A text shortened with an ellipsis does not count as cut; that flag is for the Cut mode
        // tried last.
        EXPECT_FALSE(d.cut);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(d.shown.rfind(k.starts, 0), 0u) << d.shown;
        // Sizes are in bytes: the ellipsis takes three in UTF-8, so the last three bytes are
        // compared for it.
        EXPECT_EQ(d.shown.substr(d.shown.size() - std::string(k.ends).size()), k.ends) << d.shown;
        const auto [inside, outside] = Ink({40, 100}, {200, 40});
        EXPECT_GT(inside, 50);
        EXPECT_EQ(outside, 0);
    }
    // Left to cut, the long text is.
    text.text = cases[1].text;
    text.overflow = Text::Overflow::Cut;
    Frame();
    EXPECT_TRUE(window->drawnTexts()[0].cut);
}

// A widget's particles are drawn over the screen in canvas units, and not again in the scene.
TEST_F(RenderTest, AWidgetsParticlesAreDrawnByTheScreen) {
    RenderSettings::Current().sky = false;
    RenderSettings::Current().background = Color::Black();
    // The camera gives the scene a chance to draw the particles too, so the zero count at the end
    // means something.
    MakeCamera({0, 0, -5});
    Canvas& canvas = CreateCanvas("ui");
    RectTransform& rt = CreateUiObject("sparks", &RectTransform::Of(canvas.gameObject()));
    rt.anchorMin = rt.anchorMax = Vec2(0);
    rt.anchoredPosition = {80, 60};
    rt.sizeDelta = Vec2(4);
    auto& look = rt.gameObject().AddComponent<ParticleGraphic>();
    look.color = Color(0, 1, 0);
    auto& ps = rt.gameObject().AddComponent<ParticleEmitter>();
    ps.playOnAwake = false;
    // The particle lives in the widget's own space, so its size of 30 is in canvas units.
    ps.worldSpace = false;
    ps.Stop();
    ps.startSpeed = 0;
    ps.shape = EmitterShape::Point;
    ps.startSize = 30;
    ps.startLifetime = 10;
    ps.Emit(1);
    Frame();
    const Pixel dot = At(80, 60);
    EXPECT_GT(dot.g, 200);
    EXPECT_LT(dot.r, 40);
    // The dot reaches 15 from its centre, so 40 above it must be untouched.
    ExpectColor(At(80, 100), Color::Black(), "beyond the dot");
    EXPECT_EQ(window->stats().scene.particles, 0);
}

TEST_F(RenderTest, ImagesFillAndMasksClip) {
    RenderSettings::Current().sky = false;
    RenderSettings::Current().background = Color::Black();
    Canvas& canvas = CreateCanvas("ui");
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    // Places a box by its lower-left corner, measured from the parent's lower-left corner.
    auto place = [&](const char* name, RectTransform& parent, Vec2 pos,
                     Vec2 size) -> RectTransform& {
        RectTransform& rt = CreateUiObject(name, &parent);
        rt.anchorMin = rt.anchorMax = Vec2(0);
        rt.pivot = Vec2(0);
        rt.anchoredPosition = pos;
        rt.sizeDelta = size;
        return rt;
    };
    // A bar filled to 25 % from the left.
    auto& bar = place("bar", root, {20, 20}, {200, 20}).gameObject().AddComponent<Image>();
    bar.color = Color(0, 1, 0);
    bar.type = Image::Type::Filled;
    // A quarter of 200 is 50, so the bar covers x 20 to 69: the sample at 40 is green and the one
    // at 150 is not.
    bar.fillAmount = 0.25f;
    // A viewport that clips its oversized child.
    RectTransform& view = place("view", root, {20, 100}, {100, 100});
    view.gameObject().AddComponent<RectMask>();
    // On screen the child spans x -30 to 269 and y 50 to 349, while the viewport lets through only
    // x 20 to 119 and y 100 to 199. The three black samples below all lie on the child, so only
    // the mask can keep them black.
    auto& big = place("content", view, {-50, -50}, {300, 300}).gameObject().AddComponent<Image>();
    big.color = Color(1, 0, 0);
    Frame();
    ExpectColor(At(40, 30), Color(0, 1, 0), "filled part");
    ExpectColor(At(150, 30), Color::Black(), "unfilled part");
    ExpectColor(At(70, 150), Color(1, 0, 0), "inside the mask");
    ExpectColor(At(10, 150), Color::Black(), "left of the mask");
    ExpectColor(At(200, 150), Color::Black(), "right of the mask");
    ExpectColor(At(70, 230), Color::Black(), "above the mask");
}

TEST_F(RenderTest, WorldSpaceCanvasIsDrawnWhereItStands) {
    RenderSettings::Current().fog = false;
    Camera& cam = MakeCamera({0, 0, -10});
    GameObject& sign = engine->CreateObject("sign");
    sign.transform().localPosition = {2, 1, 0};
    auto& canvas = sign.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::WorldSpace;
    RectTransform& box = RectTransform::Of(sign);
    box.sizeDelta = {2, 1};  // world units, as the transform has no scale
    RectTransform& face = CreateUiObject("face", &box);
    // The face fills the sign's rectangle, so its colour marks where the sign is.
    face.Stretch();
    auto& img = face.gameObject().AddComponent<Image>();
    img.color = Color(1, 1, 0);
    Frame();
    Vec3 c = cam.WorldToScreenPoint({2, 1, 0});
    ExpectColor(At(int(c.x), int(c.y)), Color(1, 1, 0), "sign centre");
    // The sign spans x 1 to 3 and y 0.5 to 1.5 around its centre, so this point is just inside and
    // x 3.3 just outside.
    Vec3 inside = cam.WorldToScreenPoint({2.9f, 1.4f, 0});
    ExpectColor(At(int(inside.x), int(inside.y)), Color(1, 1, 0), "near its corner");
    Vec3 out = cam.WorldToScreenPoint({3.3f, 1, 0});
    ExpectColor(At(int(out.x), int(out.y)), Color::Black(), "beside it");
    // Behind the camera it is not drawn at all.
    sign.transform().localPosition = {0, 0, -20};
    Frame();
    // A point behind the camera can still be projected, and this one would land in the middle of
    // the frame, so that is where a sign drawn by mistake would show.
    ExpectColor(At(kW / 2, kH / 2), Color::Black(), "behind the camera");
}

TEST_F(RenderTest, ButtonUnderTheMouseReceivesTheClick) {
    RenderSettings::Current().sky = false;
    Canvas& canvas = CreateCanvas("ui");
    EnsureEventSystem();
    auto makeButton = [&](const char* name, float x, int* clicks) {
        RectTransform& rt = CreateUiObject(name, &RectTransform::Of(canvas.gameObject()));
        rt.anchorMin = rt.anchorMax = Vec2(0);
        rt.pivot = Vec2(0);
        rt.anchoredPosition = {x, 80};
        rt.sizeDelta = {100, 60};
        auto& img = rt.gameObject().AddComponent<Image>();
        img.color = Color::FromHex("#FF4F9A");
        img.cornerRadius = 16;
        auto& b = rt.gameObject().AddComponent<Button>();
        // The callback keeps a pointer to the caller's counter. The counters are declared before
        // the returned handles, so they outlive them.
        return b.onClick.Subscribe([clicks] { ++*clicks; });
    };
    int left = 0, right = 0;
    auto s1 = makeButton("left", 20, &left);
    auto s2 = makeButton("right", 180, &right);
    // A frame without input comes first, so the press meets buttons that have already been drawn.
    Frame();
    // The left button's middle: x 70, y 110 from the bottom, so 240 - 110 from the top.
    PushMouse(SDL_MOUSEMOTION, 70, kH - 110);
    PushMouse(SDL_MOUSEBUTTONDOWN, 70, kH - 110);
    Frame();
    // Pressed: the button sinks a little, so its old corner shows the background.
    PushMouse(SDL_MOUSEBUTTONUP, 70, kH - 110);
    // The release gets a frame of its own, so the engine sees the press and the release in
    // separate steps.
    Frame();
    Frame();
    EXPECT_EQ(left, 1);
    // The other button must stay untouched: a click goes to the widget under the pointer, not to
    // every subscriber.
    EXPECT_EQ(right, 0);
    Pixel face = At(70, 110);
    EXPECT_GT(face.r, 200);  // the button is drawn where it is hit
}

TEST_F(RenderTest, KeysAndMouseBecomeInput) {
    // Sets the key code but no scan code, so the window has to recognise keys by their code.
    auto key = [](Uint32 type, SDL_Keycode k) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    EXPECT_EQ(Window::Current(), window.get());
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    key(SDL_KEYDOWN, SDLK_a);
    PushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    Frame();
    Input& in = engine->input();
    EXPECT_TRUE(in.BackPressed());
    EXPECT_TRUE(in.GetKey(Key::A));
    EXPECT_FLOAT_EQ(in.steerAxis(), -1.f);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    // 20 from the top becomes 220 from the bottom: touches use the widgets' direction of y.
    EXPECT_EQ(in.touches()[0].position, Vec2(10, kH - 20));
    // A goes up and Right goes down within one frame, which must take the steering straight from
    // -1 to 1.
    key(SDL_KEYUP, SDLK_a);
    key(SDL_KEYDOWN, SDLK_RIGHT);
    key(SDL_KEYDOWN, SDLK_SPACE);
    PushMouse(SDL_MOUSEBUTTONUP, 12, 20);
    Frame();
    // Escape was never released, so this shows that BackPressed reports the press for one frame,
    // not the held key.
    EXPECT_FALSE(in.BackPressed());
    EXPECT_TRUE(in.GetKeyDown(Key::Space));
    EXPECT_FLOAT_EQ(in.steerAxis(), 1.f);
    // A finished touch stays listed for the frame in which it ends, so the game can see the Ended
    // phase.
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
}

TEST_F(RenderTest, FocusAndMinimiseReachTheGameAsNotices) {
    // Declared before the two subscriptions, whose callbacks write to it, so it is destroyed after
    // them.
    std::vector<std::string> seen;
    auto f = window->onApplicationFocus.Subscribe(
        [&](bool on) { seen.push_back(on ? "focus" : "blur"); });
    auto p = window->onApplicationPause.Subscribe(
        [&](bool on) { seen.push_back(on ? "pause" : "resume"); });
    auto push = [&](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        // SDL gives no window the id 0, so these events name no particular window, and the notices
        // are expected all the same.
        e.window.windowID = 0;
        SDL_PushEvent(&e);
    };
    SDL_Event k{};
    k.type = SDL_KEYDOWN;
    k.key.keysym.sym = SDLK_RIGHT;
    SDL_PushEvent(&k);
    Frame();
    // The key must be seen as held first, or finding it up later would prove nothing.
    ASSERT_TRUE(engine->input().GetKey(Key::Right));
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    push(SDL_WINDOWEVENT_MINIMIZED);
    Frame();
    // A key held when focus went is let go: its release never reaches this window.
    EXPECT_FALSE(engine->input().GetKey(Key::Right));
    EXPECT_FLOAT_EQ(engine->input().steerAxis(), 0.f);
    EXPECT_TRUE(window->minimized());
    push(SDL_WINDOWEVENT_RESTORED);
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    // Comparing the whole list checks the order and also catches a notice sent twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    EXPECT_TRUE(window->focused());
}

TEST_F(RenderTest, ScreenshotHoldsTheFrame) {
    RenderSettings::Current().sky = false;
    // The three channels all differ, so swapped channels in the file would show.
    MakeCamera({0, 0, -10}).backgroundColor = Color(0, 0.5f, 1);
    Frame();
    testing::TempDir dir;
    std::string path = (dir / "shot.png").string();
    ASSERT_TRUE(window->SaveScreenshot(path));
    int w = 0, h = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(ReadPng(path, w, h, back));
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    // PNG is lossless, so every byte, alpha included, must match the frame read back.
    EXPECT_EQ(back, pixels);
    // The folder was never created, so the file cannot be written, and the call must say so by
    // returning false.
    EXPECT_FALSE(window->SaveScreenshot((dir / "missing" / "shot.png").string()));
}

#ifdef ZV_ZORVANE_BIN
// Uses no fixture, as the child opens its own window; it still needs the shared display. Compiled
// only when the build defines the program's path.
TEST(RenderCli, CountedRunWritesTheLastFrameAsPng) {
    if (!Display())
        GTEST_SKIP() << "Xvfb cannot start (" << DisplayError() << ")";
    testing::TempDir dir;
    std::string shot = (dir / "shot.png").string();
    // The program is a sanitized build too. Its leak check at exit is left out: with the GL
    // and audio threads still winding down, the checker's own tracer can crash under load;
    // the in-process window tests keep checking for leaks.
    std::string env = "ASAN_OPTIONS=detect_leaks=0 ";
    // The options apply to this one command. Paths are wrapped in single quotes for the shell, so
    // none may contain one. Both output streams go to a file that is shown if the run fails.
    std::string cmd = env + "'" + ZV_ZORVANE_BIN + "' --data-dir '" + dir.path().string() +
                      "' --demo --frames 5 --size 320x200 --screenshot '" + shot + "' > '" +
                      (dir / "out.txt").string() + "' 2>&1";
    int rc = std::system(cmd.c_str());
    if (rc != 0) {
        std::ifstream out(dir / "out.txt");
        std::stringstream all;
        all << out.rdbuf();
        FAIL() << "zorvane failed (" << rc << "):\n" << all.str();
    }
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPng(shot, w, h, rgba));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // The demo's sky and tiles: not one flat colour.
    std::set<uint32_t> colours;
    // Samples every 97th pixel, 660 of the 64000. 97 does not divide the width of 320, so the
    // samples fall in different columns from row to row. Each colour is packed into 24 bits, and
    // the set keeps the distinct ones.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4 * 97)
        colours.insert(uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
    EXPECT_GT(colours.size(), 20u);
    // A bad size is refused before any window opens.
    std::string bad = std::string("'") + ZV_ZORVANE_BIN + "' --data-dir '" + dir.path().string() +
                      "' --size 10x10 > /dev/null 2>&1";
    // Only the exit status is checked here; the output is thrown away.
    EXPECT_NE(std::system(bad.c_str()), 0);
}
#endif

}  // namespace
}  // namespace zv
