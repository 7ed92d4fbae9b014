// 10,000 tweens running at once, advanced by one frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/engine/engine.h"
#include "platform/tween/tween.h"

namespace zv {
namespace {

// Keep this a multiple of 4: the sequence benchmark divides it by four but reports the full number
// as items.
constexpr int kTweens = 10000;

// Calls the tween update directly, without an engine step, so the cost of the rest of a frame
// stays out of the result.
void BM_TransformMovesOneFrame(benchmark::State& state) {
    Engine engine;
    std::vector<Transform*> ts;
    for (int i = 0; i < kTweens; ++i) {
        Transform& t = engine.CreateObject("o").transform();
        // Long enough never to finish while measured.
        tween::LocalMove(t, Vec3(float(i), 1, 2), 1e9).SetEase(Ease::OutBack);
        ts.push_back(&t);
    }
    for (auto _ : state) {
        tween::ManualUpdate(1.0 / 60, 1.0 / 60);
        benchmark::DoNotOptimize(ts.back()->localPosition);
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_TransformMovesOneFrame)->Unit(benchmark::kMicrosecond);

// The same update through getter and setter callbacks instead of transforms. The lambdas hold a
// reference to the vector and their own copy of the index, so the vector must outlive the updates.
void BM_FloatSettersOneFrame(benchmark::State& state) {
    Engine engine;
    std::vector<float> values(kTweens);
    for (int i = 0; i < kTweens; ++i)
        tween::To([&values, i] { return values[size_t(i)]; },
                  [&values, i](float v) { values[size_t(i)] = v; }, 1, 1e9);
    for (auto _ : state) {
        tween::ManualUpdate(1.0 / 60, 1.0 / 60);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_FloatSettersOneFrame)->Unit(benchmark::kMicrosecond);

// 2,500 looping sequences of four parts each (10,000 tweens) inside whole engine frames.
void BM_SequencesInEngineFrames(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < kTweens / 4; ++i) {
        Transform& t = engine.CreateObject("o").transform();
        // The scale joins the first move, so a loop lasts 1.5 s: up with scaling, down, then the
        // punch. At most two of the four parts run at once, though all four count as items.
        tween::Sequence()
            .Append(tween::LocalMoveY(t, 1, 0.5))
            .Join(tween::Scale(t, 1.2f, 0.25))
            .Append(tween::LocalMoveY(t, 0, 0.5))
            .Append(tween::PunchScale(t, Vec3(0.2f), 0.5, 3, 0))
            .SetLoops(-1);
    }
    // One untimed step keeps first-frame work out of the measurement.
    engine.Step();
    for (auto _ : state)
        engine.Step();
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_SequencesInEngineFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zv
