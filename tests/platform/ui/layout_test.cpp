/*
 * Checks where widgets land on the screen, what is drawn and in which order, and how tagged text
 * is split into styled runs. The layout cases build widgets under the fixture's 1000 x 2000
 * canvas, set their fields and read the result back with no engine step in between. Boxes are read
 * in pixels with y growing upwards, so a box's y is its bottom edge. The grid and linear groups
 * need an explicit pass: Layout() has to run before their children's boxes are read. The rich text
 * parser is tested on its own, without an engine.
 */
#include <gtest/gtest.h>

#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_view.h"
#include "ui_fixture.h"

namespace zv {
namespace {

using testing::UiFixture;

struct UiLayout : UiFixture {};

TEST_F(UiLayout, AnchorsPivotSizeAndScaleGiveTheScreenBox) {
    RectTransform& root = Root();
    EXPECT_EQ(root.screenRect(), (Rect{0, 0, 1000, 2000}));

    // Stretched with insets: 10 px margins left/right, 100 high at the top.
    RectTransform& bar = CreateUiObject("bar", &root);
    // Along a stretched axis sizeDelta is added to the parent's size, so the width is 1000 - 20 =
    // 980; both y anchors are 1, so the height is just 100. The pivot lands at (500, 2000) plus
    // the offset (0, -50), and going 490 left and 100 down from there gives the corner (10, 1850).
    bar.anchorMin = {0, 1};
    bar.anchorMax = {1, 1};
    bar.pivot = {0.5f, 1};
    bar.sizeDelta = {-20, 100};
    bar.anchoredPosition = {0, -50};
    EXPECT_EQ(bar.screenRect(), (Rect{10, 1850, 980, 100}));

    // A centred child of the bar, scaled 2x about its pivot.
    RectTransform& icon = CreateUiObject("icon", &bar);
    // The bar's centre is (500, 1900). Doubling 40 x 20 to 80 x 40 around it puts the corner at
    // (460, 1880).
    icon.sizeDelta = {40, 20};
    icon.transform().localScale = Vec3(2, 2, 1);
    EXPECT_EQ(icon.screenRect(), (Rect{460, 1880, 80, 40}));

    // Pivot and anchored position: right edge pinned 30 px in from the right.
    RectTransform& side = CreateUiObject("side", &root);
    side.anchorMin = side.anchorMax = {1, 0};
    side.pivot = {1, 0};
    side.anchoredPosition = {-30, 0};
    side.sizeDelta = {200, 300};
    EXPECT_EQ(side.screenRect(), (Rect{770, 0, 200, 300}));
    // Local coordinates count from the pivot, here the box's lower right corner at (970, 0), so
    // points inside the box have a negative x: 870 - 970 = -100.
    Vec2 local = side.ScreenToLocal({870, 150});
    EXPECT_EQ(local, Vec2(-100, 150));
    EXPECT_EQ(side.LocalToScreen(local), Vec2(870, 150));

    // Both anchors are at one point, so the parent's width adds nothing to the requested 123.
    side.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 123);
    EXPECT_EQ(side.size().x, 123.f);
}

TEST_F(UiLayout, ReparentingKeepsTheBoxWhereItIsOnScreen) {
    RectTransform& a = Box("a", {100, 100, 400, 400});
    a.transform().localScale = Vec3(2, 2, 1);
    RectTransform& b = Box("b", {600, 1200, 300, 300});
    RectTransform& item = CreateUiObject("item", &a);
    // In the units of a, the item is 400 - 100 = 300 wide and 50 high with its pivot at (200, 20).
    // The parent's scale of 2 and corner at (100, 100) turn that into a 600 x 100 box with its
    // pivot at (500, 140).
    item.anchorMin = {0, 0};
    item.anchorMax = {1, 0};
    item.pivot = {0.5f, 0};
    item.sizeDelta = {-100, 50};
    item.anchoredPosition = {0, 20};
    Rect before = item.screenRect();
    EXPECT_EQ(before, (Rect{200, 140, 600, 100}));
    // The new parent has another width, scale and corner, yet neither the screen box nor the
    // stretching anchors may change, so other fields have to take up the difference.
    item.SetParentKeepingCanvasRect(&b);
    EXPECT_EQ(item.parentRect(), &b);
    EXPECT_EQ(item.screenRect(), before);
    EXPECT_EQ(item.anchorMax, Vec2(1, 0));

    // Local zero is the pivot, so mapping it back to the screen has to return the point just set.
    item.SetPivotScreenPosition({500, 500});
    EXPECT_EQ(item.LocalToScreen(Vec2(0)), Vec2(500, 500));
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
}

// Expanding keeps the whole reference box on the screen: the shorter side decides.
TEST_F(UiLayout, CanvasScalerMatchesWidthOrHeightInLogSpaceOrExpands) {
    auto& scaler = *canvas->gameObject().GetComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.referenceResolution = {500, 500};
    using Match = CanvasScaler::ScreenMatchMode;
    // The 1000 x 2000 screen is 2 times the reference in width and 4 times in height. Match 0
    // takes the width's ratio and 1 the height's. Halfway is the mean of the logarithms, 2^1.5 =
    // 2.83, where a plain average would give 3. Expand takes the smaller ratio, 2, although its
    // match value of 1 would pick 4.
    struct Case {
        Match mode;
        float match, expected;
    } cases[] = {{Match::MatchWidthOrHeight, 0, 2},
                 {Match::MatchWidthOrHeight, 1, 4},
                 {Match::MatchWidthOrHeight, 0.5f, 2.8284271f},
                 {Match::Expand, 1, 2}};
    for (auto& c : cases) {
        scaler.screenMatchMode = c.mode;
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-4f);
        Vec2 size = canvas->canvasSize();
        EXPECT_NEAR(size.x, 1000 / c.expected, 1e-2f);
        // Widgets are laid out in canvas units and drawn in pixels.
        EXPECT_NEAR(Root().screenRect().width, 1000, 1e-2f);
    }
    // In this mode the factor is set directly and the reference size plays no part. The box's
    // numbers are canvas units, so each doubles in pixels.
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
    scaler.scaleFactor = 2;
    RectTransform& b = Box("b", {10, 10, 50, 50});
    EXPECT_EQ(b.screenRect(), (Rect{20, 20, 100, 100}));
}

TEST_F(UiLayout, SafeAreaIsTheWholeScreenUnlessTheWindowSaysOtherwise) {
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 1000, 2000}));
    // The fourth argument is the safe area. Without it the area is the whole screen, as the check
    // on the fixture's own three-argument call shows.
    Screen::Set(1000, 2000, 160, {0, 50, 1000, 1880});
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 50, 1000, 1880}));
    // Screen is static state that outlives this test's engine, so the inset is taken off again.
    Screen::Set(1000, 2000, 160);
}

TEST_F(UiLayout, DrawOrderFollowsCanvasOrderThenTreeThenSiblings) {
    Canvas& top = CreateCanvas("top", 5);
    auto& a = Box("a", {0, 0, 10, 10}).gameObject().AddComponent<Image>();
    auto& b = Box("b", {0, 0, 10, 10}).gameObject().AddComponent<Image>();
    auto& child = Box("child", {0, 0, 5, 5}, &a.rectTransform()).gameObject().AddComponent<Image>();
    auto& over = Box("over", {0, 0, 10, 10}, &RectTransform::Of(top.gameObject()))
                     .gameObject()
                     .AddComponent<Text>();
    // Parents come before their children and siblings go in tree order. The text on the other
    // canvas is not in this list.
    EXPECT_EQ(canvas->GraphicsInDrawOrder(), (std::vector<Graphic*>{&a, &child, &b}));
    // Moving a parent takes its subtree along, so the child still follows directly after it.
    a.transform().SetAsLastSibling();
    EXPECT_EQ(canvas->GraphicsInDrawOrder(), (std::vector<Graphic*>{&b, &a, &child}));
    // An inactive object drops out of the list altogether.
    b.gameObject().SetActive(false);
    EXPECT_EQ(canvas->GraphicsInDrawOrder(), (std::vector<Graphic*>{&a, &child}));
    EXPECT_EQ(Canvas::AllInDrawOrder(), (std::vector<Canvas*>{canvas, &top}));
    // A lower sortingOrder comes earlier, and the new value counts at the next query.
    top.sortingOrder = -1;
    EXPECT_EQ(Canvas::AllInDrawOrder(), (std::vector<Canvas*>{&top, canvas}));
    EXPECT_EQ(over.canvas(), &top);
}

TEST_F(UiLayout, GroupAlphaMultipliesAndMasksClip) {
    RectTransform& panel = Box("panel", {100, 100, 200, 200});
    auto& group = panel.gameObject().AddComponent<CanvasGroup>();
    group.alpha = 0.5f;
    panel.gameObject().AddComponent<RectMask>();
    RectTransform& inner = Box("inner", {0, 0, 100, 100}, &panel);
    auto& innerGroup = inner.gameObject().AddComponent<CanvasGroup>();
    innerGroup.alpha = 0.5f;
    auto& img = Box("img", {150, 150, 100, 100}, &inner).gameObject().AddComponent<Image>();
    // The colour's own alpha is multiplied by that of each group above it: 0.8 x 0.5 x 0.5 = 0.2.
    img.color = Color(1, 0, 0, 0.8f);
    EXPECT_FLOAT_EQ(img.finalAlpha(), 0.2f);
    // The inner group still applies but cuts off the panel's, leaving 0.8 x 0.5 = 0.4.
    innerGroup.ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(img.finalAlpha(), 0.4f);

    // The image sits at 250..350, half outside the 100..300 mask.
    Rect clip;
    ASSERT_TRUE(img.clipRect(clip));
    EXPECT_EQ(clip, (Rect{100, 100, 200, 200}));
    // Both points lie inside the image's own box. Only the first is also inside the mask, so
    // clipping limits touches as well as drawing.
    EXPECT_TRUE(img.Raycast({280, 280}));
    EXPECT_FALSE(img.Raycast({320, 320}));
    // The image moves to 600..700, wholly outside the mask, so there is nothing left to draw.
    img.rectTransform().anchoredPosition = {500, 500};
    EXPECT_FALSE(img.drawn());
}

TEST(UiRichText, TagsBecomeStyledRunsAndUnknownTagsStayAsTyped) {
    TextRun base;
    base.color = Color::White();
    base.size = 20;
    // The input has one newline and one <br>, and both end a line, hence three lines. The lone <
    // and the unsupported <u> tag are there to come through unchanged.
    auto lines = ParseRichText(
        "DELETE <b>PUBLISHED</b> LEVEL?\n<color=#FF0000>red <b>bold</b></color><br>x < y <u>u</u>",
        base, true);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0].runs.size(), 3u);
    EXPECT_EQ(lines[0].runs[0].text, "DELETE ");
    EXPECT_FALSE(lines[0].runs[0].bold);
    EXPECT_EQ(lines[0].runs[1].text, "PUBLISHED");
    EXPECT_TRUE(lines[0].runs[1].bold);
    EXPECT_EQ(lines[0].runs[2].text, " LEVEL?");
    ASSERT_EQ(lines[1].runs.size(), 2u);
    EXPECT_EQ(lines[1].runs[0].color, Color(1, 0, 0, 1));
    // Nested tags add up: the inner run becomes bold and keeps the colour of the tag around it.
    EXPECT_TRUE(lines[1].runs[1].bold);
    EXPECT_EQ(lines[1].runs[1].color, Color(1, 0, 0, 1));
    EXPECT_EQ(lines[2].PlainText(), "x < y <u>u</u>");

    // Without rich text everything is literal; a stray closing tag is literal too.
    auto plain = ParseRichText("<b>x</b>", base, false);
    EXPECT_EQ(plain[0].PlainText(), "<b>x</b>");
    // The stray closing tag must not upset what follows: the size tag after it still takes effect.
    EXPECT_EQ(ParseRichText("a</b><size=30>b</size>", base, true)[0].runs.back().size, 30.f);
    EXPECT_EQ(ParseRichText("a</b>", base, true)[0].PlainText(), "a</b>");
}

TEST_F(UiLayout, TextRunsCarryTheGraphicsOpacity) {
    auto& t = Box("t", {0, 0, 100, 100}).gameObject().AddComponent<Text>();
    t.text = "<b>A</b>\n<color=#00FF00>B</color>";
    // The graphic's own style is the base for all runs, so the first one is italic from here and
    // bold from its tag.
    t.fontStyle = FontStyle::Italic;
    t.color = Color(1, 1, 1, 0.5f);
    auto lines = t.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].runs[0].bold);
    EXPECT_TRUE(lines[0].runs[0].italic);
    // The tag replaces the colour but gives no alpha, so the graphic's opacity of 0.5 still
    // applies. Without that, tagged words would stay solid while the rest fades.
    EXPECT_EQ(lines[1].runs[0].color, Color(0, 1, 0, 0.5f));
    EXPECT_EQ(t.PlainText(), "A\nB");
}

TEST_F(UiLayout, GridAndLinearLayoutsPlaceChildren) {
    RectTransform& grid = Box("grid", {0, 0, 330, 1000});
    auto& g = grid.gameObject().AddComponent<GridLayoutGroup>();
    // Seven cells in three columns need three rows, so fitContent shrinks the grid's height from
    // 1000 to 5 + 150 + 10 = 165. The grid's pivot is at the bottom, so it is the top edge that
    // moves.
    g.cellSize = {100, 50};
    g.spacing = {10, 5};
    g.paddingLeft = 5;
    g.paddingTop = 5;
    g.fitContent = true;
    std::vector<RectTransform*> cells;
    for (int i = 0; i < 7; ++i)
        cells.push_back(&CreateUiObject("c", &grid));
    g.Layout();
    EXPECT_EQ(g.columns(), 3);  // (330 - 5 + 10) / 110
    EXPECT_EQ(grid.size().y, 5 + 3 * 50 + 2 * 5.f);
    // Rows go down from the top edge (y 165) under the padding.
    EXPECT_EQ(cells[1]->screenRect(), (Rect{115, 110, 100, 50}));
    // The third row's top is 165 - 5 - 2 x 55 = 50, which puts the last cell's bottom edge exactly
    // on the grid's.
    EXPECT_EQ(cells[6]->screenRect(), (Rect{5, 0, 100, 50}));

    RectTransform& col = Box("col", {500, 0, 200, 1000});
    auto& l = col.gameObject().AddComponent<LinearLayoutGroup>();
    // The children are stacked from the top at their own heights: 40 + 10 + 60 = 110. Their width
    // of 10 is replaced by the column's 200, and the second child ends up at the bottom.
    l.spacing = 10;
    l.fitContent = true;
    RectTransform& a = CreateUiObject("a", &col);
    a.sizeDelta = {10, 40};
    RectTransform& b = CreateUiObject("b", &col);
    b.sizeDelta = {10, 60};
    l.Layout();
    EXPECT_EQ(col.size().y, 110.f);
    EXPECT_EQ(b.screenRect(), (Rect{500, 0, 200, 60}));
}

}  // namespace
}  // namespace zv
