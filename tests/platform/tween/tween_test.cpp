/*
 * Runs tweens through an engine one frame at a time and checks where each value lands, which frame
 * a callback runs on and what a kill leaves behind. The fixture's engine steps at 60 Hz, so a
 * duration turns into a frame count: 0.5 s is 30 frames and 0.25 s is 15. Tween calls take no
 * engine argument but need a live one, so the engine has to exist before the first of them. End
 * values are mostly compared exactly, while values read partway get a small tolerance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/tween/tween.h"

namespace zv {
namespace {

using tween::Tween;

// gtest builds a new fixture for each test, so each starts with its own engine and a frame count
// that earlier tests have not advanced.
struct TweenFrames : ::testing::Test {
    Engine engine;  // fixed 60 Hz
    // Returns a reference into an object the engine holds; it must not be used once that object is
    // destroyed. Loops call this again for each case, so that a case starts from an untouched
    // transform.
    Transform& Make(const char* name = "o") { return engine.CreateObject(name).transform(); }
};

TEST(TweenEases, EveryEaseStartsAtZeroAndEndsAtOne) {
    // Walks the enum by number, so an ease declared outside the range Linear to InOutBounce is not
    // checked here. The ends are compared exactly, with no tolerance.
    for (int e = int(Ease::Linear); e <= int(Ease::InOutBounce); ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(EaseValue(Ease(e), 0.f), 0.f);
        EXPECT_EQ(EaseValue(Ease(e), 1.f), 1.f);
    }
    // Worked values from the curve formulas: InOutQuad at 0.25 is 2 * 0.25 * 0.25 = 0.125, OutQuad
    // at 0.5 is 1 - 0.5 * 0.5 = 0.75, and OutExpo at 0.5 is 1 - 2^-5 = 0.96875.
    struct Case {
        Ease ease;
        float t, expected;
    } cases[] = {{Ease::Linear, 0.3f, 0.3f},    {Ease::InQuad, 0.5f, 0.25f},
                 {Ease::OutQuad, 0.5f, 0.75f},  {Ease::InOutQuad, 0.25f, 0.125f},
                 {Ease::InCubic, 0.5f, 0.125f}, {Ease::InOutCubic, 0.5f, 0.5f},
                 {Ease::InOutSine, 0.5f, 0.5f}, {Ease::OutExpo, 0.5f, 0.96875f},
                 {Ease::InOutExpo, 0.5f, 0.5f}};
    for (auto& c : cases)
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f) << int(c.ease);
    // Back overshoots past the end, elastic swings past it.
    EXPECT_GT(EaseValue(Ease::OutBack, 0.6f), 1.f);
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.f);
    // The elastic curve is sampled in steps of 0.01 and its peak kept, so the check does not
    // depend on knowing where the overshoot falls.
    float most = 0;
    for (float t = 0; t < 1; t += 0.01f)
        most = std::max(most, EaseValue(Ease::OutElastic, t));
    EXPECT_GT(most, 1.f);
}

TEST_F(TweenFrames, MoveLandsExactlyAndTimesBySummedFrameDeltas) {
    Transform& t = Make();
    t.SetPosition({1, 2, 3});
    bool done = false;
    uint64_t doneFrame = 0;
    // The callback stores the frame it runs on, because the test itself looks only after 15 and 35
    // frames and could not tell frame 30 from frame 31.
    tween::Move(t, {4, -5, 6.1f}, 0.5).SetEase(Ease::OutBack).OnComplete([&] {
        done = true;
        doneFrame = engine.time().frameCount;
    });
    engine.RunFrames(15);
    EXPECT_FALSE(done);
    Vec3 mid = t.position();
    // OutBack can be past the target by now, so the halfway check asks only that the position has
    // left its start.
    EXPECT_NE(mid, Vec3(1, 2, 3));
    engine.RunFrames(20);
    EXPECT_TRUE(done);
    // Thirty deltas of 1/60 s have to add up to 0.5 s in spite of rounding; a sum falling just
    // short would finish on frame 31.
    EXPECT_EQ(doneFrame, 30u);
    EXPECT_EQ(t.position(), Vec3(4, -5, 6.1f));
    EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenFrames, PunchReturnsExactlyToItsStart) {
    // Covers the edges: vibrato 0 and 1, elasticity 0, and 0.77 s, which is 46.2 frames and so
    // ends between two frames. The longest case takes 60 frames, well inside the 120 stepped
    // below.
    struct Case {
        int vibrato;
        float elasticity;
        double duration;
    } cases[] = {{10, 1, 0.3}, {1, 1, 0.3},     {2, 1, 1.0},
                 {3, 0, 1.0},  {0, 0.5f, 0.25}, {7, 0.3f, 0.77}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.vibrato);
        Transform& t = Make();
        t.localPosition = {0.1f, 0.7f, -3.3f};
        t.localScale = {1.3f, 0.9f, 1.f};
        t.localRotation = Euler(10, 20, 30);
        Quat rot = t.localRotation;
        // The three punches run together on one transform, each on its own property, so none may
        // disturb what another restores.
        tween::PunchPosition(t, {0.3f, 1.f, 0.f}, c.duration, c.vibrato, c.elasticity);
        tween::PunchScale(t, Vec3(0.3f), c.duration, c.vibrato, c.elasticity);
        tween::PunchRotation(t, {0, 0, 45}, c.duration, c.vibrato, c.elasticity);
        bool moved = false;
        for (int i = 0; i < 120; ++i) {
            engine.Step();
            // Without this, a punch that did nothing at all would pass the checks on the return to
            // the start.
            moved = moved || t.localScale != Vec3(1.3f, 0.9f, 1.f);
        }
        EXPECT_TRUE(moved);
        EXPECT_EQ(t.localPosition, Vec3(0.1f, 0.7f, -3.3f));
        EXPECT_EQ(t.localScale, Vec3(1.3f, 0.9f, 1.f));
        EXPECT_EQ(t.localRotation, rot);
    }
}

TEST(TweenPunch, ElasticityZeroNeverSwingsBackPastTheStart) {
    for (float t = 0; t <= 1; t += 0.001f) {
        EXPECT_GE(tween::PunchOffset(t, 3, 0), 0.f);
        EXPECT_LE(tween::PunchOffset(t, 3, 1), 1.f);
    }
    // The same punch with elasticity 1 has to swing well below zero, which shows that the
    // elasticity argument is what holds the first loop at or above it.
    float low = 0;
    for (float t = 0; t <= 1; t += 0.001f)
        low = std::min(low, tween::PunchOffset(t, 3, 1));
    EXPECT_LT(low, -0.3f);
}

TEST_F(TweenFrames, SequenceFiresCallbacksAtTheirTimes) {
    Transform& t = Make();
    std::vector<std::pair<std::string, uint64_t>> log;
    // Builds a callback that logs its label with the frame it runs on. The label is captured by
    // value because the parameter is gone by then; the log is captured by reference and must
    // outlive the sequence.
    auto mark = [&](std::string what) {
        return [&log, what, this] { log.push_back({what, engine.time().frameCount}); };
    };
    // 0..0.5 move x, joined by a 0.25 s scale; a 0.25 s gap; 0.75..1.0 move y; a
    // callback inserted at 0.1 and one after everything.
    tween::Sequence()
        .AppendCallback(mark("start"))
        .Append(tween::LocalMoveX(t, 1, 0.5).OnComplete(mark("x")))
        .Join(tween::Scale(t, 2, 0.25).OnComplete(mark("scale")))
        .AppendInterval(0.25)
        .AppendCallback(mark("gap"))
        .Append(tween::LocalMoveY(t, 1, 0.25).SetEase(Ease::Linear).OnComplete(mark("y")))
        .InsertCallback(0.1, mark("at 0.1"))
        .AppendCallback(mark("end"))
        .OnComplete(mark("complete"));
    // The sequence lasts 1.0 s, or 60 frames; the extra frame would expose a callback that fired
    // twice or late.
    engine.RunFrames(61);
    // Times map to frames at 60 a second: 0.1 s is 6, 0.25 s is 15, 0.75 s is 45. The callback at
    // time 0 waits for the first frame instead of running while the sequence is built. On frame 60
    // the order matters: the part completes, then the callback after it runs, then the whole
    // sequence completes.
    std::vector<std::pair<std::string, uint64_t>> expected = {
        {"start", 1}, {"at 0.1", 6}, {"scale", 15}, {"x", 30},
        {"gap", 45},  {"y", 60},     {"end", 60},   {"complete", 60}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(t.localPosition, Vec3(1, 1, 0));
    EXPECT_EQ(t.localScale, Vec3(2));
}

TEST_F(TweenFrames, SequenceStartValuesAreReadWhenEachPartStarts) {
    Transform& t = Make();
    // The second move starts from where the first one ended, not from x = 0.
    tween::Sequence()
        .Append(tween::LocalMoveX(t, 2, 0.5))
        .Append(tween::LocalMoveX(t, 3, 0.5).SetEase(Ease::Linear));
    // Frame 45 is 0.75 s, halfway through the second move: 2 + (3 - 2) / 2 = 2.5. A start value
    // read while building would give 1.5.
    engine.RunFrames(45);
    EXPECT_NEAR(t.localPosition.x, 2.5f, 1e-4f);
    engine.RunFrames(15);
    EXPECT_EQ(t.localPosition.x, 3.f);
}

TEST_F(TweenFrames, LoopsEndWhereTheirTypeSays) {
    // Moving from 0 to 1, an even number of yoyo loops ends back at 0 and an odd one at 1.
    // Incremental loops start where the last one ended, so three of them reach 3.
    struct Case {
        int loops;
        LoopType type;
        float endX;
    } cases[] = {{2, LoopType::Yoyo, 0},
                 {4, LoopType::Yoyo, 0},
                 {3, LoopType::Yoyo, 1},
                 {3, LoopType::Restart, 1},
                 {3, LoopType::Incremental, 3}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.loops);
        Transform& t = Make();
        int steps = 0;
        bool complete = false;
        tween::LocalMoveX(t, 1, 0.25)
            .SetEase(Ease::InOutQuad)
            .SetLoops(c.loops, c.type)
            .OnStepComplete([&] { ++steps; })
            .OnComplete([&] { complete = true; });
        // Each loop takes 15 frames, so three loops are still running after 44 frames and are over
        // by 46.
        engine.RunFrames(15 * c.loops - 1);
        EXPECT_FALSE(complete);
        engine.RunFrames(2);
        EXPECT_TRUE(complete);
        // The last loop reports a step too, besides the completion.
        EXPECT_EQ(steps, c.loops);
        EXPECT_EQ(t.localPosition.x, c.endX);
    }
}

TEST_F(TweenFrames, YoyoSequencePlaysBackwardsAndEndsAtItsStart) {
    Transform& t = Make();
    // A start away from zero tells a return to the start apart from a reset to zero.
    t.localPosition = {1, 1, 0};
    bool complete = false;
    tween::Sequence()
        .Append(tween::LocalMoveX(t, 3, 0.25))
        .Append(tween::LocalMoveY(t, 5, 0.25))
        .SetLoops(2, LoopType::Yoyo)
        .OnComplete([&] { complete = true; });
    // Two parts of 15 frames make a loop of 30, so this stops right at the turn. On the way back
    // the last part goes first: y returns from 5 to 1 while x stays at 3, and only then does x
    // return.
    engine.RunFrames(30);
    EXPECT_EQ(t.localPosition, Vec3(3, 5, 0));
    engine.RunFrames(15);  // back through the second part
    EXPECT_EQ(t.localPosition, Vec3(3, 1, 0));
    EXPECT_FALSE(complete);
    engine.RunFrames(15);
    EXPECT_TRUE(complete);
    EXPECT_EQ(t.localPosition, Vec3(1, 1, 0));
}

TEST_F(TweenFrames, EndlessSequenceKeepsGoingUntilKilled) {
    Transform& t = Make();
    int callbacks = 0;
    Tween s = tween::Sequence()
                  .Append(tween::LocalMoveY(t, 10, 0.5).SetEase(Ease::Linear))
                  .AppendCallback([&] { ++callbacks; })
                  .SetLoops(-1, LoopType::Restart);
    engine.RunFrames(75);  // 2.5 loops
    EXPECT_EQ(callbacks, 2);
    // Restart begins each loop from the original start, so half a loop gives 5 and not 25.
    EXPECT_NEAR(t.localPosition.y, 5.f, 1e-3f);
    s.Kill();
    engine.RunFrames(10);
    EXPECT_NEAR(t.localPosition.y, 5.f, 1e-3f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(TweenFrames, UnscaledTweenRunsAtTimeScaleZero) {
    engine.SetTimeScale(0);
    Transform& a = Make("a");
    Transform& b = Make("b");
    tween::LocalMoveX(a, 1, 0.5).SetUpdate(true);
    tween::LocalMoveX(b, 1, 0.5);
    // Half a second is 30 frames, with one to spare; the tween on scaled time has gained nothing
    // in all of them.
    engine.RunFrames(31);
    EXPECT_EQ(a.localPosition.x, 1.f);
    EXPECT_EQ(b.localPosition.x, 0.f);
}

TEST_F(TweenFrames, DelayWaitsAndStartValueIsReadAfterIt) {
    Transform& t = Make();
    tween::LocalMoveX(t, 10, 0.5).SetDelay(0.5).SetEase(Ease::Linear);
    engine.RunFrames(15);
    t.localPosition.x = 5;  // moved by something else during the delay
    engine.RunFrames(15);
    EXPECT_EQ(t.localPosition.x, 5.f);
    engine.RunFrames(15);
    // Halfway from 5 to 10 is 7.5; a start value read at creation would give 5 here.
    EXPECT_NEAR(t.localPosition.x, 7.5f, 1e-4f);
    engine.RunFrames(15);
    EXPECT_EQ(t.localPosition.x, 10.f);
}

TEST_F(TweenFrames, DestroyedTargetStopsWithoutTouchingOrCallingBack) {
    GameObject& o = engine.CreateObject("doomed");
    Transform& t = o.transform();
    int calls = 0;
    tween::Move(t, {5, 0, 0}, 1)
        .OnComplete([&] { ++calls; })
        .OnUpdate([&] { ++calls; })
        .OnKill([&] { ++calls; });
    tween::Sequence().Append(tween::Scale(t, 3, 1)).SetLink(o).AppendCallback([&] { ++calls; });
    engine.RunFrames(10);
    // The update callback has been counting until now, so the test compares with this number and
    // not with zero. After the destroy not even the kill callback may raise it.
    int before = calls;
    engine.Destroy(o);
    engine.RunFrames(100);  // ASan reports any write to the freed transform
    EXPECT_EQ(calls, before);
    EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenFrames, KillByTargetAndKillAll) {
    Transform& a = Make("a");
    Transform& b = Make("b");
    int killed = 0, completed = 0;
    tween::LocalMoveX(a, 1, 1).OnKill([&] { ++killed; });
    tween::Scale(a, 2, 1).OnComplete([&] { ++completed; });
    tween::LocalMoveX(b, 1, 1);
    engine.RunFrames(5);
    EXPECT_TRUE(tween::IsTweening(&a));
    // By the object too, not only the transform.
    EXPECT_EQ(tween::KillTarget(&a.gameObject(), true), 2);
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(a.localPosition.x, 1.f);
    EXPECT_EQ(a.localScale, Vec3(2));
    EXPECT_FALSE(tween::IsTweening(&a));
    EXPECT_TRUE(tween::IsTweening(&b));
    float bx = b.localPosition.x;
    // Only the move on `b` is left to count. Killed without completing, it stays where it was.
    EXPECT_EQ(tween::KillAll(), 1);
    engine.RunFrames(5);
    EXPECT_EQ(b.localPosition.x, bx);
}

TEST_F(TweenFrames, KillTargetReachesIntoSequences) {
    Transform& a = Make("a");
    Transform& b = Make("b");
    tween::Sequence().Append(tween::LocalMoveX(a, 1, 0.5)).Join(tween::LocalMoveX(b, 1, 0.5));
    engine.RunFrames(5);
    // Removes just the part that moves `a`; the sequence plays on and brings `b` to its end.
    tween::KillTarget(&a);
    float ax = a.localPosition.x;
    engine.RunFrames(40);
    EXPECT_EQ(a.localPosition.x, ax);
    EXPECT_EQ(b.localPosition.x, 1.f);
}

TEST_F(TweenFrames, CallbacksMayKillAndStartTweens) {
    Transform& t = Make();
    Tween second;
    Tween first = tween::LocalMoveX(t, 1, 0.1);
    first.OnUpdate([&] {
        if (t.localPosition.x > 0.5f && !second.valid()) {
            // The kill has to come before the new move is made, since that one has the same target
            // and would be killed with it.
            tween::KillTarget(&t);  // kills `first` from inside its own update
            second = tween::LocalMoveY(t, 1, 0.1);
        }
    });
    engine.RunFrames(30);
    EXPECT_FALSE(first.IsActive());
    EXPECT_LT(t.localPosition.x, 1.f);
    EXPECT_EQ(t.localPosition.y, 1.f);
}

TEST_F(TweenFrames, RelativeFromVirtualAndDelayedCall) {
    Transform& t = Make();
    t.localPosition = {1, 0, 0};
    // Relative makes the given value an offset from the start, so x ends at 1 + 2 = 3.
    tween::LocalMoveX(t, 2, 0.5).SetRelative();
    engine.RunFrames(30);
    EXPECT_EQ(t.localPosition.x, 3.f);

    // From turns the tween round: it starts at the given 0 and runs to the scale the transform
    // had, which is 1.
    tween::Scale(t, 0, 0.5).From();
    EXPECT_EQ(t.localScale, Vec3(0));  // jumps to the from value at once
    engine.RunFrames(30);
    EXPECT_EQ(t.localScale, Vec3(1));

    std::vector<float> seen;
    tween::Virtual(10, 20, 0.05, [&](float v) { seen.push_back(v); }).SetEase(Ease::Linear);
    uint64_t calledAt = 0;
    tween::DelayedCall(0.25, [&] { calledAt = engine.time().frameCount; });
    uint64_t start = engine.time().frameCount;
    engine.RunFrames(20);
    // 0.05 s is three frames with one call each, and none at creation. The assert stops the test
    // before back() could read an empty vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), 20.f);
    EXPECT_EQ(calledAt, start + 15);
}

TEST_F(TweenFrames, AnimationCurveEaseAndGoto) {
    Transform& t = Make();
    // Switching auto-kill off keeps the finished tween alive, which the later Restart relies on.
    Tween tw =
        tween::LocalMoveX(t, 4, 1).SetEase(AnimationCurve::Linear(0, 0, 1, 1)).SetAutoKill(false);
    engine.RunFrames(1);
    // Goto applies the value at once, with no frame in between: a quarter of the way to 4 is 1.
    tw.Goto(0.25);
    EXPECT_NEAR(t.localPosition.x, 1.f, 1e-5f);
    engine.RunFrames(60);
    EXPECT_EQ(t.localPosition.x, 4.f);
    EXPECT_TRUE(tw.IsActive());
    tw.Restart();
    EXPECT_EQ(t.localPosition.x, 0.f);
    engine.RunFrames(30);
    EXPECT_NEAR(t.localPosition.x, 2.f, 1e-4f);
}

// Uses no fixture, because the first check needs a moment when no engine exists.
TEST(TweenRunner, TweensEndWithTheirEngineAndNeedOne) {
    EXPECT_THROW(tween::Sequence(), std::logic_error);
    Tween kept;
    {
        Engine e;
        // At 10 s the tween is far from done after two frames, so it is the end of the engine that
        // stops it. The handle outlives both and has to report itself inactive.
        kept = tween::Virtual(0, 1, 10, [](float) {});
        e.RunFrames(2);
    }
    EXPECT_FALSE(kept.IsActive());
    Engine again;
    EXPECT_EQ(tween::ActiveCount(), 0);
}

TEST_F(TweenFrames, TweensSurviveSceneLoads) {
    engine.RegisterScene("a", [](Engine&) {});
    engine.RegisterScene("b", [](Engine&) {});
    engine.LoadScene("a");
    engine.Step();
    float v = 0;
    // This tween drives a plain float and names no scene object, so the second load, made before
    // its first frame, must not end it.
    tween::Virtual(0, 1, 1, [&](float x) { v = x; });
    engine.LoadScene("b");
    engine.RunFrames(61);
    EXPECT_EQ(v, 1.f);
}

}  // namespace
}  // namespace zv
