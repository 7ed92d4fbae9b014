// One headless frame with many live objects, and the object pool's take/return cost.
#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"
#include "platform/engine/pool.h"

namespace zv {
namespace {

// The angle grows by the frame time on each update and is shared with Pulse, so one object
// exercises both a component update and a routine.
struct Spinner : Component {
    float angle = 0;
    void Update() override {
        angle += float(engine().time().deltaTime);
        transform().localPosition.x = angle;
    }
};

// Never finishes: it suspends at NextFrame after each write and keeps a raw pointer, so the
// Spinner must live as long as the routine runs.
Routine Pulse(Spinner* s) {
    for (;;) {
        s->transform().localScale.y = 1.f + 0.1f * s->angle;
        co_await NextFrame{};
    }
}

void BM_FrameWithActiveObjects(benchmark::State& state) {
    Engine e;
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto& s = e.CreateObject("o").AddComponent<Spinner>();
        s.StartRoutine(Pulse(&s));
    }
    // An untimed step takes the first-frame work of the new objects out of the measurement.
    e.Step();
    for (auto _ : state)
        e.Step();
    state.counters["objects"] = n;
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameWithActiveObjects)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_PoolTakeReturn(benchmark::State& state) {
    Engine e;
    ObjectPool pool(e, [](Engine& en, Transform* parent) -> GameObject& {
        GameObject& o = en.CreateObject("tile", parent);
        o.AddComponent<Spinner>();
        return o;
    });
    GameObject& track = e.CreateObject("track");
    // The loop holds one object at a time, so 64 ready ones more than cover it.
    pool.Prewarm(64);
    std::vector<GameObject*> live;
    live.reserve(64);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            GameObject& o = pool.Spawn({0, 0, float(i)}, &track.transform());
            pool.Return(o);
        }
    }
    // Each iteration makes 10000 pairs, so 50 iterations in one second report 500000 pairs/s.
    state.counters["pairs/s"] =
        benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PoolTakeReturn)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv
