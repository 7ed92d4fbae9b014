#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/ui/gestures.h"
#include "ui_fixture.h"

namespace zv {
namespace {

using testing::UiFixture;

// An orthographic camera over the x-y plane: 2000 px = 20 units, so 100 px per unit,
// the screen centre at the origin.
struct UiGestures : UiFixture {
    Camera* cam = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        GameObject& o = engine.CreateObject("Main Camera");
        o.tag = "MainCamera";
        cam = &o.AddComponent<Camera>();
        cam->orthographic = true;
        cam->orthographicSize = 10;
        cam->transform().SetPosition({0, 0, -10});
        EnsureGestureSystem();
    }
    static Vec2 Px(float x, float y) { return {500 + x * 100, 1000 + y * 100}; }
};

TEST_F(UiGestures, SelectableReportsSelectionWhileHeld) {
    auto& s = engine.CreateObject("note").AddComponent<TouchSelectable>();
    s.transform().SetPosition({2, 1, 0});
    int selected = 0, deselected = 0;
    auto a = s.onSelected.Subscribe([&] { ++selected; });
    auto b = s.onDeselected.Subscribe([&] { ++deselected; });
    Touch(0, Px(0, 0), TouchPhase::Began);  // misses
    EXPECT_FALSE(s.isSelected());
    Touch(0, Px(0, 0), TouchPhase::Ended);
    Touch(1, Px(2.3f, 1.2f), TouchPhase::Began);
    EXPECT_TRUE(s.isSelected());
    EXPECT_EQ(s.selectingFinger(), 1);
    Touch(1, Px(2.3f, 1.2f), TouchPhase::Ended);
    EXPECT_FALSE(s.isSelected());
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(deselected, 1);

    // The nearer of two overlapping objects is picked.
    auto& front = engine.CreateObject("front").AddComponent<TouchSelectable>();
    front.transform().SetPosition({2, 1, -2});
    Touch(0, Px(2, 1), TouchPhase::Began);
    EXPECT_TRUE(front.isSelected());
    EXPECT_FALSE(s.isSelected());
}

TEST_F(UiGestures, DragWithSnapQuarterLandsOnMultiplesOfAQuarter) {
    auto& surface = engine.CreateObject("surface").AddComponent<DragSurface>();
    surface.snapX = 0.25f;
    GameObject& note = engine.CreateObject("note");
    note.transform().SetPosition({1, 0, 0});
    note.AddComponent<TouchSelectable>();
    auto& drag = note.AddComponent<DragTranslate>();
    drag.surface = &surface;

    // Grab 0.1 right of the centre and wander with odd steps; y moves freely.
    Vec2 start = Px(1.1f, 0.05f);
    Touch(0, start, TouchPhase::Began);
    EXPECT_TRUE(drag.dragging());
    float lastX = 1;
    for (int i = 1; i <= 20; ++i) {
        Touch(0, start + Vec2(float(i) * 13.7f, float(i) * 3.f), TouchPhase::Moved);
        float x = note.transform().position().x;
        EXPECT_EQ(x, std::round(x / 0.25f) * 0.25f) << x;
        EXPECT_GE(x, lastX);
        lastX = x;
    }
    Touch(0, start + Vec2(20 * 13.7f, 60), TouchPhase::Ended);
    Vec3 p = note.transform().position();
    EXPECT_EQ(p.x, 3.75f);  // 1 + 2.74 rounds to 3.75
    EXPECT_NEAR(p.y, 0.6f, 1e-4f);
    EXPECT_EQ(p.z, 0.f);
    EXPECT_FALSE(drag.dragging());

    // A surface moved off the origin snaps in its own frame.
    surface.transform().SetPosition({0.1f, 0, 0});
    Drag(Px(3.75f, 0.6f), Px(4.3f, 0.6f), 3);
    EXPECT_NEAR(note.transform().position().x - 0.1f, 4.25f, 1e-5f);
}

TEST_F(UiGestures, BoundedSurfaceAndTouchesOverUiAreIgnored) {
    auto& surface = engine.CreateObject("surface").AddComponent<DragSurface>();
    surface.bounded = true;
    surface.minLocal = {0, -1};
    surface.maxLocal = {2, 1};
    GameObject& note = engine.CreateObject("note");
    note.AddComponent<TouchSelectable>();
    note.AddComponent<DragTranslate>().surface = &surface;
    Drag(Px(0, 0), Px(5, 5), 4);
    EXPECT_EQ(note.transform().position(), Vec3(2, 1, 0));

    Box("panel", {0, 0, 1000, 2000}).gameObject().AddComponent<Image>();
    Drag(Px(2, 1), Px(0, 0), 4);
    EXPECT_EQ(note.transform().position(), Vec3(2, 1, 0));
}

// The screen's shorter side is 1000 px: a swipe is every 100 px of a finger's travel.
TEST_F(UiGestures, SwipesCountEachStepOfAFingersTravelAwayFromTheUi) {
    auto& swipe = engine.CreateObject("swipe").AddComponent<SwipeGesture>();
    std::vector<Vec2> got;
    auto s = swipe.onSwipe.Subscribe([&](Vec2 d) { got.push_back(d); });
    struct Case {
        Vec2 from, to;
        int steps;
        std::vector<Vec2> swipes;
    } cases[] = {
        {{500, 900}, {590, 900}, 3, {}},                       // short of a step
        {{500, 900}, {620, 900}, 3, {{120, 0}}},               // one, measured as it came
        {{500, 900}, {250, 900}, 10, {{-100, 0}, {-100, 0}}},  // a long drag steps twice
        {{500, 900}, {500, 1250}, 7, {{0, 100}, {0, 100}, {0, 100}}},
    };
    for (const Case& c : cases) {
        got.clear();
        Drag(c.from, c.to, c.steps);
        ASSERT_EQ(got.size(), c.swipes.size()) << c.to.x << "," << c.to.y;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.swipes[i].x, 1e-3);
            EXPECT_NEAR(got[i].y, c.swipes[i].y, 1e-3);
        }
    }
    // Two fingers at once are counted apart.
    got.clear();
    Touch(0, {100, 100}, TouchPhase::Began);
    Touch(1, {800, 100}, TouchPhase::Began);
    Touch(0, {150, 100}, TouchPhase::Moved);
    Touch(1, {750, 100}, TouchPhase::Moved);
    EXPECT_TRUE(got.empty());
    Touch(1, {690, 100}, TouchPhase::Ended);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].x, -110, 1e-3);
    Touch(0, {150, 100}, TouchPhase::Ended);

    // A finger that goes down on a widget is the widget's, wherever it goes.
    Box("panel", {0, 0, 400, 400}).gameObject().AddComponent<Image>();
    got.clear();
    Drag({200, 200}, {900, 900}, 5);
    EXPECT_TRUE(got.empty());
}

TEST_F(UiGestures, PanFollowsTheFingerAndPinchZoomsAboutTheFingers) {
    auto& pz = cam->gameObject().AddComponent<CameraPanZoom>();
    pz.minOrthographicSize = 3;
    pz.maxOrthographicSize = 15;
    // One finger dragged 1 unit right moves the view 1 unit left.
    Drag(Px(0, 0), Px(1, 0), 4);
    EXPECT_NEAR(cam->transform().position().x, -1.f, 1e-4f);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10.f);

    // Fingers twice as far apart halve the size; the world point between them stays put.
    Vec2 c = Px(0, 0);
    Vec3 under = cam->ScreenToWorldPoint({c.x, c.y, 10});
    Touch(0, c - Vec2(100, 0), TouchPhase::Began);
    engine.input().InjectTouch(1, c + Vec2(100, 0), TouchPhase::Began);
    engine.Step();
    engine.input().InjectTouch(0, c - Vec2(200, 0), TouchPhase::Moved);
    engine.input().InjectTouch(1, c + Vec2(200, 0), TouchPhase::Moved);
    engine.Step();
    EXPECT_NEAR(cam->orthographicSize, 5.f, 1e-4f);
    Vec3 after = cam->ScreenToWorldPoint({c.x, c.y, 10});
    EXPECT_NEAR(after.x, under.x, 1e-3f);
    EXPECT_NEAR(after.y, under.y, 1e-3f);
    // Much further: held at the limit.
    engine.input().InjectTouch(0, c - Vec2(450, 0), TouchPhase::Moved);
    engine.input().InjectTouch(1, c + Vec2(450, 0), TouchPhase::Moved);
    engine.Step();
    EXPECT_FLOAT_EQ(cam->orthographicSize, 3.f);
    engine.input().InjectTouch(0, c, TouchPhase::Ended);
    engine.input().InjectTouch(1, c, TouchPhase::Ended);
    engine.Step();

    // A finger holding a selectable does not pan.
    auto& s = engine.CreateObject("s").AddComponent<TouchSelectable>();
    s.transform().SetPosition(cam->ScreenToWorldPoint({500, 1000, 10}));
    Vec3 before = cam->transform().position();
    Drag({500, 1000}, {700, 1000}, 4);
    EXPECT_EQ(cam->transform().position(), before);
}

}  // namespace
}  // namespace zv
