/*
 * Feeds touches, keys, text and wheel lines into the engine's input and checks which widget reacts
 * and what state it ends in. Each test builds its widgets on the fixture's canvas, acts through
 * the fixture's helpers or the raw input, and then reads callbacks and fields. Injected input
 * takes effect when the engine steps, so the order of injecting and stepping is part of what is
 * tested. Timed effects such as fades are given enough frames to finish before they are read.
 */
#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/tween/tween.h"
#include "platform/ui/gestures.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/ui_tween.h"
#include "ui_fixture.h"

namespace zv {
namespace {

using testing::UiFixture;

struct UiEvents : UiFixture {};

TEST_F(UiEvents, ClickOnOverlappingButtonsReachesOnlyTheTopOne) {
    int below = 0, above = 0, other = 0;
    // Boxes are given as x, y, width and height. The first covers 100 to 400 on both axes and the
    // second 200 to 500, so (250, 250) lies in both and (150, 150) only in the first.
    Button& a = MakeButton("below", {100, 100, 300, 300});
    Button& b = MakeButton("above", {200, 200, 300, 300});
    auto s1 = a.onClick.Subscribe([&] { ++below; });
    auto s2 = b.onClick.Subscribe([&] { ++above; });
    Tap({250, 250});  // inside both
    EXPECT_EQ(below, 0);
    EXPECT_EQ(above, 1);
    Tap({150, 150});  // only the lower one
    EXPECT_EQ(below, 1);

    // Sibling order decides, and a canvas with a higher sorting order beats both.
    a.transform().SetAsLastSibling();
    // The same point now goes to the other button, though neither has moved.
    Tap({250, 250});
    EXPECT_EQ(below, 2);
    EXPECT_EQ(above, 1);
    Canvas& top = CreateCanvas("top", 10);
    // Covers both buttons, so as long as this canvas can be hit, the tap at (250, 250) cannot get
    // to them.
    Button& c = MakeButton("top", {0, 0, 1000, 1000}, &RectTransform::Of(top.gameObject()));
    auto s3 = c.onClick.Subscribe([&] { ++other; });
    Tap({250, 250});
    EXPECT_EQ(other, 1);
    EXPECT_EQ(below, 2);

    // A button that is not interactable still covers what lies under it.
    c.SetInteractable(false);
    Tap({250, 250});
    EXPECT_EQ(other, 1);
    EXPECT_EQ(below, 2);
    // A canvas without a raycaster is never hit.
    top.gameObject().GetComponent<GraphicRaycaster>()->SetEnabled(false);
    Tap({250, 250});
    // With the top canvas out of the way the tap falls to `a`, which has been the last sibling
    // since the reorder above.
    EXPECT_EQ(below, 3);
}

TEST_F(UiEvents, ClickNeedsReleaseOverTheSameButtonAndGroupsGateInteraction) {
    int clicks = 0;
    Button& b = MakeButton("b", {100, 100, 200, 200});
    auto sub = b.onClick.Subscribe([&] { ++clicks; });
    Touch(0, {150, 150}, TouchPhase::Began);
    EXPECT_TRUE(b.pressed());
    EXPECT_EQ(b.currentSelectionState(), SelectionState::Pressed);
    // The finger slides to a point outside the button, which spans 100 to 300, and lifts there:
    // the press ends without a click.
    Touch(0, {600, 600}, TouchPhase::Moved);
    Touch(0, {600, 600}, TouchPhase::Ended);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b.pressed());

    // Pressed and released within one frame still clicks: the input shows the press in
    // that frame and the release in the next.
    engine.input().InjectTouch(0, {150, 150}, TouchPhase::Began);
    engine.input().InjectTouch(0, {150, 150}, TouchPhase::Ended);
    // Both events are queued before this one step. It handles only the press, so the click count
    // is still zero until the step after.
    engine.Step();
    EXPECT_EQ(clicks, 0);
    engine.Step();
    EXPECT_EQ(clicks, 1);
    clicks = 0;

    // The group sits on the button's own object. Its flag alone blocks the click and puts the
    // button in the Disabled state, without SetInteractable being called.
    auto& group = b.gameObject().AddComponent<CanvasGroup>();
    group.interactable = false;
    Tap({150, 150});
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b.currentSelectionState(), SelectionState::Disabled);
    group.interactable = true;
    engine.Step();
    Tap({150, 150});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiEvents, ButtonStatesTintTheTargetGraphicOnUnscaledTime) {
    // With game time stopped, the tint can only reach its colour if the fade runs on unscaled
    // time.
    engine.SetTimeScale(0);
    Button& b = MakeButton("b", {100, 100, 200, 200});
    b.colors.pressedColor = Color(0.5f, 0.5f, 0.5f, 1);
    b.colors.fadeDuration = 0.1f;
    auto* img = b.gameObject().GetComponent<Image>();
    Touch(0, {150, 150}, TouchPhase::Began);
    engine.RunFrames(10);
    // The state colour goes into `tint` and leaves `color` alone, so code that animates `color`
    // does not fight with the button.
    EXPECT_EQ(img->tint, Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(img->color, Color::White());  // colour tweens stay free
    // Released, it keeps the focus until something else is pressed.
    Touch(0, {150, 150}, TouchPhase::Ended);
    engine.RunFrames(10);
    EXPECT_EQ(b.currentSelectionState(), SelectionState::Selected);
    EXPECT_EQ(img->tint, b.colors.selectedColor);
    // This point is outside the button, so the press takes the focus away and the tint goes back
    // to white.
    Tap({900, 1900});
    engine.RunFrames(10);
    EXPECT_EQ(img->tint, Color::White());
}

TEST_F(UiEvents, BlockingPanelStopsATouchFromReachingTheScene) {
    // Scene: a camera looking down +z at a selectable box at the origin.
    GameObject& camObj = engine.CreateObject("Main Camera");
    camObj.tag = "MainCamera";
    camObj.AddComponent<Camera>().transform().SetPosition({0, 0, -10});
    auto& target = engine.CreateObject("target").AddComponent<TouchSelectable>();
    EnsureGestureSystem();
    // The middle of the 1000 by 2000 screen. The camera looks straight at the origin, so a touch
    // here lands on the box there.
    Vec2 centre(500, 1000);

    RectTransform& panel = Box("panel", {0, 0, 1000, 2000});
    panel.gameObject().AddComponent<Image>().color = Color(0, 0, 0, 0);  // invisible, still blocks
    auto& group = panel.gameObject().AddComponent<CanvasGroup>();
    Touch(0, centre, TouchPhase::Began);
    // The first touch is claimed by the panel and leaves the box unselected. The second, at the
    // same point, selects it, so the group's flag is the only thing that makes the difference.
    EXPECT_TRUE(events->IsTouchOverUI(0));
    EXPECT_FALSE(target.isSelected());
    Touch(0, centre, TouchPhase::Ended);

    group.blocksRaycasts = false;  // the same panel, no longer blocking
    Touch(0, centre, TouchPhase::Began);
    EXPECT_FALSE(events->IsPointerOverUI(centre));
    EXPECT_TRUE(target.isSelected());
    Touch(0, centre, TouchPhase::Ended);
    // Selection lasts only as long as the touch does.
    EXPECT_FALSE(target.isSelected());
}

TEST_F(UiEvents, ToggleSliderAndInputField) {
    auto& toggle = Box("toggle", {0, 0, 100, 100}).gameObject().AddComponent<Toggle>();
    toggle.gameObject().AddComponent<Image>();
    std::vector<bool> seen;
    auto s1 = toggle.onValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
    Tap({50, 50});
    Tap({50, 50});
    // Changes the state silently: the list below still holds just the two values from the taps,
    // while the toggle itself is on.
    toggle.SetIsOnWithoutNotify(true);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(toggle.isOn());

    RectTransform& sr = Box("slider", {100, 500, 400, 50});
    sr.gameObject().AddComponent<Image>();
    auto& slider = sr.gameObject().AddComponent<Slider>();
    slider.fillRect = &CreateUiObject("fill", &sr);
    slider.SetRange(0, 10);
    slider.wholeNumbers = true;
    std::vector<float> values;
    auto s2 = slider.onValueChanged.Subscribe([&](float v) { values.push_back(v); });
    // The slider spans x from 100 to 500, so 300 is (300 - 100) / 400 = 0.5 of the way, which is 5
    // in a range of 0 to 10. The right anchor of the fill takes the fraction, not the value.
    Drag({100, 520}, {300, 520}, 4);  // from the left end to the middle
    EXPECT_EQ(slider.value(), 5.f);
    EXPECT_EQ(slider.fillRect->anchorMax.x, 0.5f);
    EXPECT_EQ(values.back(), 5.f);
    // A value set from code is clamped to the range as well.
    slider.SetValue(42);
    EXPECT_EQ(slider.value(), 10.f);

    RectTransform& fr = Box("field", {0, 1000, 500, 80});
    fr.gameObject().AddComponent<Image>();
    auto& field = fr.gameObject().AddComponent<InputField>();
    auto& shown = CreateUiObject("text", &fr).gameObject().AddComponent<Text>();
    field.textComponent = &shown;
    // The limit counts characters, not bytes: in UTF-8 the accented letter takes two bytes, and
    // the text still has room for two more letters after it.
    field.characterLimit = 4;
    std::string submitted;
    auto s3 = field.onSubmit.Subscribe([&](const std::string& t) { submitted = t; });
    Tap({100, 1040});
    EXPECT_TRUE(field.isFocused());
    engine.input().InjectText("aé");
    engine.Step();
    engine.input().InjectText("xyz");  // only two more fit
    engine.Step();
    EXPECT_EQ(field.text(), "aéxy");
    EXPECT_EQ(shown.text, "aéxy");
    engine.input().InjectKey(Key::Backspace, true);
    engine.Step();
    engine.input().InjectKey(Key::Backspace, false);
    // The release and the new press are queued before one step and still delete a character. The
    // first step took off the y and this one takes off the x.
    engine.input().InjectKey(Key::Backspace, true);
    engine.Step();
    EXPECT_EQ(field.text(), "aé");
    // The caret counts characters too: the text is three bytes long in UTF-8, but the caret stands
    // at 2.
    EXPECT_EQ(field.caretPosition(), 2);
    // Enter hands the text to the submit callback and also gives up the focus.
    engine.input().InjectKey(Key::Enter, true);
    engine.Step();
    EXPECT_EQ(submitted, "aé");
    EXPECT_FALSE(field.isFocused());
}

TEST_F(UiEvents, ScrollViewDragsClampsAndReportsItsPosition) {
    RectTransform& view = Box("view", {0, 0, 400, 400});
    view.gameObject().AddComponent<Image>();
    view.gameObject().AddComponent<RectMask>();
    auto& scroll = view.gameObject().AddComponent<ScrollRect>();
    RectTransform& content = CreateUiObject("content", &view);
    // Anchored along the top edge with its pivot there, the content is 1400 high in a view of 400,
    // which leaves 1000 to scroll. Its y goes from 0 at the top, normalized 1, to 1000 at the
    // bottom, normalized 0.
    content.anchorMin = {0, 1};
    content.anchorMax = {1, 1};
    content.pivot = {0.5f, 1};
    content.sizeDelta = {0, 1400};
    scroll.content = &content;
    // Without inertia the content stays where the drag leaves it, so the positions can be checked
    // exactly.
    scroll.inertia = false;
    std::vector<float> positions;
    auto sub = scroll.onValueChanged.Subscribe([&](Vec2 n) { positions.push_back(n.y); });
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 1.f);
    // The full 500 counts, with nothing lost at the start of the drag: 1 - 500 / 1000 = 0.5.
    Drag({200, 100}, {200, 600}, 5);  // pull up 500: 1000 can move
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 500.f);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.5f);
    ASSERT_FALSE(positions.empty());
    // From 500, another 1800 would give 2300; the end of the content holds it at 1000.
    Drag({200, 100}, {200, 1900}, 5);  // far past the end: clamped
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 1000.f);
    EXPECT_FLOAT_EQ(scroll.verticalNormalizedPosition(), 0.f);
    scroll.SetVerticalNormalizedPosition(1);
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 0.f);
    scroll.ScrollTo({0, 250}, 0.2f);
    // The scroll takes 0.2 s, which is 12 frames at 60 a second, and one is spare.
    engine.RunFrames(13);
    EXPECT_FLOAT_EQ(content.anchoredPosition.y, 250.f);
}

// The wheel moves the innermost scroller under the pointer that can go that way; a
// sideways bar hands up-and-down lines to the list around it, and an end stop passes them on.
TEST_F(UiEvents, TheWheelScrollsTheInnermostScrollerThatCanMove) {
    // Makes a scroller that moves along one axis only. Anchors and pivot all sit in the top left
    // corner, so `sizeDelta` is the content's real size and `anchoredPosition` is its offset from
    // that corner of the view.
    auto scroller = [&](RectTransform& view, bool horizontal, Vec2 size) -> ScrollRect& {
        view.gameObject().AddComponent<Image>();
        auto& s = view.gameObject().AddComponent<ScrollRect>();
        RectTransform& content = CreateUiObject("content", &view);
        content.anchorMin = content.anchorMax = content.pivot = {0, 1};
        content.sizeDelta = size;
        s.content = &content;
        s.horizontal = horizontal;
        s.vertical = !horizontal;
        return s;
    };
    RectTransform& outer = Box("list", {0, 0, 400, 400});
    ScrollRect& list = scroller(outer, false, {400, 1400});
    // The bar is a child of the list's content and moves with it. The anchors set below pin it to
    // the top, where it covers y from 300 to 400: (200, 350) is over the bar and (200, 100) over
    // the list alone.
    RectTransform& bar = Box("bar", {0, 300, 400, 100}, list.content);
    bar.anchorMin = bar.anchorMax = bar.pivot = {0, 1};
    bar.anchoredPosition = {0, 0};
    ScrollRect& cells = scroller(bar, true, {1200, 100});
    // The pointer is placed before the step, because its position decides which scroller gets the
    // lines.
    auto wheel = [&](Vec2 at, Vec2 lines) {
        engine.input().InjectPointer(at);
        engine.input().InjectScroll(lines);
        engine.Step();
    };
    wheel({200, 350}, {1, 0});  // sideways over the bar: the bar moves
    EXPECT_FLOAT_EQ(cells.content->anchoredPosition.x, -cells.scrollSensitivity);
    EXPECT_FLOAT_EQ(list.content->anchoredPosition.y, 0.f);
    wheel({200, 350}, {0, -2});  // up-and-down over the bar: the list moves
    EXPECT_FLOAT_EQ(list.content->anchoredPosition.y, 2 * list.scrollSensitivity);
    EXPECT_FLOAT_EQ(cells.content->anchoredPosition.x, -cells.scrollSensitivity);
    wheel({200, 100}, {0, 100});  // far past the top: clamped
    EXPECT_FLOAT_EQ(list.content->anchoredPosition.y, 0.f);
    // The list is at its top and could still move for a line of -1, so staying at 0 shows that the
    // wheel was ignored at x = 600, beyond the list's width of 400.
    wheel({600, 100}, {0, -1});  // outside every scroller: nothing
    EXPECT_FLOAT_EQ(list.content->anchoredPosition.y, 0.f);
}

TEST_F(UiEvents, WidgetTweensFadeAndStopWithTheirWidget) {
    RectTransform& r = Box("r", {0, 0, 100, 100});
    auto& img = r.gameObject().AddComponent<Image>();
    auto& group = r.gameObject().AddComponent<CanvasGroup>();
    // Three tweens on three parts of one object: the image's alpha, the group's alpha and the
    // rectangle's position. All last 0.5 s, or 30 frames.
    tween::Fade(img, 0, 0.5);
    tween::Fade(group, 0.5f, 0.5);
    tween::AnchorPos(r, {50, 60}, 0.5);
    engine.RunFrames(30);
    EXPECT_EQ(img.color.a, 0.f);
    EXPECT_EQ(group.alpha, 0.5f);
    EXPECT_EQ(r.anchoredPosition, Vec2(50, 60));

    int done = 0;
    tween::Fade(img, 1, 0.5).OnComplete([&] { ++done; });
    tween::FillAmount(img, 0, 0.5);
    engine.RunFrames(5);
    EXPECT_TRUE(tween::IsTweening(&img));
    // Killing by the object finds the tweens that were started on its image. The count is 2
    // because the three from before have already finished.
    EXPECT_EQ(tween::KillTarget(&r.gameObject()), 2);
    tween::Fade(img, 1, 0.5).OnComplete([&] { ++done; });
    engine.Destroy(r.gameObject());
    engine.RunFrames(40);
    // Covers both tweens with a completion callback: the one killed by target and the one cut
    // short when its object was destroyed. Either would have finished within the 40 frames.
    EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace zv
