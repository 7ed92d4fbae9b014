/*
 * Drives coroutines through engine frames and checks when each one resumes, stops or is freed.
 * StartRoutine runs a body at once up to its first wait, and Step or RunFrames carries it on from
 * there. The coroutines report through pointers to locals of the test, so those locals must live
 * as long as the routine can still run. The later tests chain tasks, whose values and exceptions
 * pass to whoever awaits them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/task.h"

namespace zv {
namespace {

struct Host : Component {};

Routine WaitThenMark(double seconds, bool real, uint64_t* frameDone, const Engine* e) {
    if (real)
        co_await WaitRealSeconds{seconds};
    else
        co_await WaitSeconds{seconds};
    *frameDone = e->time().frameCount;
}

TEST(Routines, GameTimeWaitFollowsTheTimeScaleAndRealTimeIgnoresIt) {
    Engine e;  // fixed 60 Hz
    e.SetTimeScale(0.5);
    auto& host = e.CreateObject("h").AddComponent<Host>();
    uint64_t gameDone = 0, realDone = 0;
    host.StartRoutine(WaitThenMark(1.5, false, &gameDone, &e));
    host.StartRoutine(WaitThenMark(1.5, true, &realDone, &e));
    // More frames than the slower wait needs. At half speed a frame adds 1/120 s of game time, so
    // 1.5 s takes 180 frames; in real time it takes 1.5 * 60 = 90.
    e.RunFrames(200);
    EXPECT_EQ(gameDone, 180u);  // 1.5 s of game time is 3 s of frames at half speed
    EXPECT_EQ(realDone, 90u);
}

Routine Counter(int* n) {
    // Has no exit of its own, so it ends only when its owner or the engine drops it.
    for (;;) {
        ++*n;
        co_await NextFrame{};
    }
}

TEST(Routines, OwnerDestroyedOrDeactivatedNeverResumes) {
    Engine e;
    GameObject& o = e.CreateObject("o");
    auto& host = o.AddComponent<Host>();
    int n = 0;
    host.StartRoutine(Counter(&n));
    EXPECT_EQ(n, 1);  // runs to its first wait at once
    e.RunFrames(3);
    // One count at the start and one for each of the three frames.
    EXPECT_EQ(n, 4);
    e.Destroy(o);
    e.RunFrames(5);
    EXPECT_EQ(n, 4);
    // The suspended coroutine has left the engine's waiting list too, not merely been skipped.
    EXPECT_EQ(e.waitingRoutines(), 0u);

    GameObject& p = e.CreateObject("p");
    int m = 0;
    p.AddComponent<Host>().StartRoutine(Counter(&m));
    e.Step();
    p.SetActive(false);
    e.RunFrames(3);
    // One count at the start and one from Step; the three frames after deactivation add none.
    EXPECT_EQ(m, 2);
}

Routine StopsItself(Host* h, int* after) {
    co_await NextFrame{};
    // The stop comes from inside the running routine, so its frame has to survive until the next
    // wait suspends it. It is never resumed from there, and the increment is not reached.
    h->StopAllRoutines();
    co_await NextFrame{};
    ++*after;
}

Routine Inner(std::vector<int>* seen) {
    seen->push_back(1);
    co_await NextFrame{};
    seen->push_back(2);
}

Routine Outer(std::vector<int>* seen) {
    co_await Inner(seen);
    seen->push_back(3);
    co_await WaitEndOfFrame{};
    seen->push_back(4);
}

TEST(Routines, NestedRoutinesEndOfFrameAndSelfStop) {
    Engine e;
    auto& host = e.CreateObject("h").AddComponent<Host>();
    std::vector<int> seen;
    host.StartRoutine(Outer(&seen));
    EXPECT_EQ(seen, (std::vector<int>{1}));
    e.Step();
    // All within one frame: Inner resumes and finishes, Outer goes on at once without losing a
    // frame, and the end-of-frame wait completes before Step returns.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));

    int after = 0;
    host.StartRoutine(StopsItself(&host, &after));
    e.RunFrames(4);
    EXPECT_EQ(after, 0);
}

Routine WaitCondition(const bool* flag, int* resumed) {
    // The lambda copies the pointer and not the flag, so each evaluation sees the test's current
    // value.
    co_await WaitUntil{[flag] { return *flag; }};
    ++*resumed;
}

Task<int> AddLater(Task<int> a, int b) {
    int v = co_await a;
    co_await NextFrame{};
    co_return v + b;
}

Routine AwaitTask(Task<int> t, int* out) {
    *out = co_await t;
}

TEST(Routines, ConditionsTasksAndCompletionSources) {
    Engine e;
    auto& host = e.CreateObject("h").AddComponent<Host>();
    bool flag = false;
    int resumed = 0;
    host.StartRoutine(WaitCondition(&flag, &resumed));
    e.RunFrames(3);
    EXPECT_EQ(resumed, 0);
    flag = true;
    e.Step();
    EXPECT_EQ(resumed, 1);

    CompletionSource<int> source;
    Task<int> sum = AddLater(source.GetTask(), 2);
    int out = 0;
    // The task is passed by value while the test keeps its own handle; both refer to one result,
    // which is why out and sum.Result() agree.
    host.StartRoutine(AwaitTask(sum, &out));
    e.Step();
    EXPECT_FALSE(sum.IsDone());
    EXPECT_THROW(sum.Result(), std::logic_error);
    e.Post([&] { source.SetResult(40); });  // as a platform thread would hand a result back
    // Leaves room for the posted call to run and for AddLater's extra frame after its input
    // arrives; then 40 + 2 = 42.
    e.RunFrames(3);
    ASSERT_TRUE(sum.IsDone());
    EXPECT_EQ(sum.Result(), 42);
    EXPECT_EQ(out, 42);
}

Task<int> Fails() {
    // Suspending first means the throw happens during a later resume, outside the call that
    // created the task, so the task has to carry the exception to its awaiter.
    co_await NextFrame{};
    throw std::runtime_error("no network");
}

Routine Catch(std::string* msg) {
    try {
        co_await Fails();
    } catch (const std::exception& ex) {
        *msg = ex.what();
    }
}

TEST(Routines, TaskErrorsReachTheAwaiter) {
    Engine e;
    auto& host = e.CreateObject("h").AddComponent<Host>();
    std::string msg;
    host.StartRoutine(Catch(&msg));
    e.RunFrames(3);
    EXPECT_EQ(msg, "no network");
}

TEST(Routines, TaskStillWaitingWhenTheEngineEndsIsFreed) {
    CompletionSource<void> never;
    // The coroutine's frame holds its arguments, so the token lives exactly as long as it.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> frameAlive = token;
    {
        Engine e;
        // Its input is already complete, so it waits for a next frame that never comes, as no Step
        // is called.
        Task<int> t = AddLater(Completed(1), 1);
        // The token is passed as a parameter and not captured: parameters are stored in the
        // coroutine frame, whereas captures would die with this temporary lambda.
        auto pending = [](Task<void> w, std::shared_ptr<int>) -> Task<void> {
            co_await w;
            co_await WaitSeconds{100};
        }(never.GetTask(), std::move(token));
        EXPECT_FALSE(t.IsDone());
        EXPECT_FALSE(pending.IsDone());
        EXPECT_FALSE(frameAlive.expired());
    }
    EXPECT_TRUE(frameAlive.expired());
}

}  // namespace
}  // namespace zv
