/*
 * Exercises pooled objects, event subscriptions, per-frame input, seeded random numbers, and
 * colours with their curves. The pool tests spawn, return and spawn again, and use a probe
 * component to see what state an object is in at the moment it is enabled. The event tests drop
 * subscriptions at awkward times, during an invoke and after the event is gone. The input tests
 * inject changes first and then call BeginFrame, after which the touch and key state is read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/input.h"
#include "platform/engine/pool.h"
#include "platform/engine/random.h"

namespace zv {
namespace {

// Records the position at the moment of enabling, so a test can tell whether the object was placed
// before or after it became active. The counter lives in the test and is shared through a pointer,
// because the component itself belongs to the object.
struct Shown : Component {
    int* shows;
    Vec3 seenAt{0};
    explicit Shown(int* s) : shows(s) {}
    void OnEnable() override {
        ++*shows;
        seenAt = transform().position();
    }
};

TEST(Pool, ReusedObjectKeepsItsIdentityAndIsShownEachTime) {
    Engine e;
    int shows = 0;
    // The factory adds the component itself, yet the test expects exactly one enable at the spawn
    // position. An object already enabled in here would have recorded a position from before the
    // placement.
    ObjectPool pool(e, [&](Engine& en, Transform* parent) -> GameObject& {
        GameObject& o = en.CreateObject("tile", parent);
        o.AddComponent<Shown>(&shows);
        return o;
    });
    GameObject& track = e.CreateObject("track");
    GameObject& a = pool.Spawn({1, 2, 3}, &track.transform());
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(a.GetComponent<Shown>()->seenAt, Vec3(1, 2, 3));  // placed before it is shown
    uint64_t id = a.id();
    pool.Return(a);
    EXPECT_FALSE(a.activeInHierarchy());
    GameObject& b = pool.Spawn({0, 0, 9}, &track.transform());
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b.id(), id);
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(b.GetComponent<Shown>()->seenAt, Vec3(0, 0, 9));
    // Two spawns but one factory run: the second was served by the returned object.
    EXPECT_EQ(pool.created(), 1u);
    EXPECT_EQ(b.transform().parent(), &track.transform());
}

TEST(Pool, ObjectDestroyedOutsideThePoolIsNotHandedOut) {
    Engine e;
    ObjectPool pool(
        e, [](Engine& en, Transform* p) -> GameObject& { return en.CreateObject("x", p); });
    GameObject& a = pool.Spawn({});
    pool.Return(a);
    // The object is idle in the pool when it is destroyed, and Step lets the engine carry that out
    // before the next Spawn. From then on the reference must not be used.
    e.Destroy(a);
    e.Step();
    GameObject& b = pool.Spawn({});
    EXPECT_FALSE(b.destroyed());
    EXPECT_EQ(pool.created(), 2u);
}

TEST(Events, DroppedSubscriptionIsNeverCalledEvenDuringAnInvoke) {
    Event<int> ev;
    int a = 0, b = 0;
    // Declared before the first handler because that handler captures it by reference, and filled
    // only after that handler is subscribed.
    Subscription sb;
    Subscription sa = ev.Subscribe([&](int v) {
        a += v;
        sb.Reset();  // the next handler goes away mid-call
    });
    sb = ev.Subscribe([&](int v) { b += v; });
    ev.Invoke(1);
    // The handler calls Reset again on a subscription already dropped, which must do nothing.
    ev.Invoke(1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 0);
    {
        // The subscription unsubscribes when it leaves this block, so the next invoke takes the
        // sum from 2 to 3 and not to 103.
        Subscription tmp = ev.Subscribe([&](int) { a += 100; });
    }
    ev.Invoke(1);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(ev.Count(), 1u);
}

TEST(Events, SubscriptionOutlivingItsEventIsHarmless) {
    auto captured = std::make_shared<int>(0);
    const std::weak_ptr<int> handlerAlive = captured;
    Subscription s;
    {
        Event<> ev;
        s = ev.Subscribe([captured] {});
        // Drops the test's own reference, leaving the copy inside the handler as the sole owner;
        // the weak pointer then tells when the handler dies.
        captured.reset();
        EXPECT_FALSE(handlerAlive.expired());
    }
    // The event took its handler with it; the subscription only knows it is still set.
    EXPECT_TRUE(handlerAlive.expired());
    EXPECT_TRUE(s.active());
    s.Reset();
    EXPECT_FALSE(s.active());
    s.Reset();
    EXPECT_FALSE(s.active());
}

TEST(Input, TouchPhasesKeysAndBack) {
    Input in;
    in.InjectTouch(0, {10, 10}, TouchPhase::Began);
    in.InjectKey(Key::Escape, true);
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    EXPECT_TRUE(in.BackPressed());
    in.InjectTouch(0, {15, 10}, TouchPhase::Moved);
    in.BeginFrame();
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Moved);
    // The delta is measured from the previous frame's position: 15 - 10 = 5.
    EXPECT_EQ(in.touches()[0].deltaPosition, Vec2(5, 0));
    // A press is reported for one frame, while GetKey stays true for as long as the key is held.
    EXPECT_FALSE(in.BackPressed());
    EXPECT_TRUE(in.GetKey(Key::Escape));
    // With nothing injected, a held touch stays listed and turns Stationary.
    in.BeginFrame();
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Stationary);
    in.InjectTouch(0, {15, 10}, TouchPhase::Ended);
    in.InjectKey(Key::Escape, false);
    in.BeginFrame();
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
    EXPECT_TRUE(in.GetKeyUp(Key::Escape));
    // An ended touch is listed for one frame, so it can be seen, and is gone at the next.
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);
}

TEST(Random, SameSeedSameSequenceAndRangesHold) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(-3, 4);
        EXPECT_EQ(x, b.Range(-3, 4));
        EXPECT_GE(x, -3);
        EXPECT_LT(x, 4);
        float f = a.Range(1.f, 2.f);
        // Drawn and discarded to keep b in step with a; without it the next integers would come
        // from different places in the sequence.
        b.Range(1.f, 2.f);
        EXPECT_GE(f, 1.f);
        EXPECT_LT(f, 2.f);
        differs |= c.Range(-3, 4) != x;
    }
    EXPECT_TRUE(differs);
    // An empty range returns its lower bound, although the upper bound is otherwise excluded.
    EXPECT_EQ(a.Range(5, 5), 5);
}

TEST(Colors, HexHsvGradientAndCurve) {
    Color c = Color::FromHex("#FF8000");
    EXPECT_FLOAT_EQ(c.r, 1);
    EXPECT_NEAR(c.g, 128 / 255.f, 1e-6);
    EXPECT_EQ(c.ToHex(), "#FF8000");
    EXPECT_THROW(Color::FromHex("#12"), std::invalid_argument);
    float h, s, v;
    c.ToHSV(h, s, v);
    Color back = Color::FromHSV(h, s, v);
    EXPECT_NEAR(back.g, c.g, 1e-5);

    Gradient g = Gradient::Between(Color::Black(), Color::White());
    EXPECT_NEAR(g.Evaluate(0.25f).r, 0.25f, 1e-6);
    // Positions before the first key take the first colour; the curve below likewise holds its
    // last value past time 2.
    EXPECT_EQ(g.Evaluate(-1), Color::Black());

    AnimationCurve lin = AnimationCurve::Linear(0, 0, 2, 10);
    EXPECT_NEAR(lin.Evaluate(1), 5, 1e-5);
    EXPECT_EQ(lin.Evaluate(5), 10);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6);
    // Tells an eased curve from a straight one, which would also pass the midpoint check.
    EXPECT_LT(ease.Evaluate(0.1f), 0.1f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(Input, PressAndReleaseInOneFrameShowBothInTurn) {
    Input in;
    in.InjectTouch(3, {5, 5}, TouchPhase::Began);
    // Both phases arrive before one BeginFrame. The end has to be held back a frame, or code that
    // polls once per frame would miss a quick tap.
    in.InjectTouch(3, {5, 5}, TouchPhase::Ended);
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touches()[0].phase, TouchPhase::Ended);
    in.BeginFrame();
    EXPECT_EQ(in.touchCount(), 0);
}

}  // namespace
}  // namespace zv
