// Laying out the track: the cost per note must stay flat as songs grow.
#include <benchmark/benchmark.h>

#include "../songs.h"
#include "track/level_song.h"
#include "track/track_layout.h"

namespace zv {
namespace {

using bench::GeneratedSong;

// The song is generated and parsed once per case; iterations start from copies of it.
void BM_GenerateTilesNew(benchmark::State& state) {
    const int notes = int(state.range(0));
    LevelTuning tuning;
    LevelSong prepared;
    prepared.Load(GeneratedSong(notes));
    prepared.PrepareEventAndChannelData({0});
    for (auto _ : state) {
        // Copying the song and building a fresh layout stay off the clock, leaving the tile
        // generation as the timed part.
        state.PauseTiming();
        LevelSong song = prepared;
        song.SetScale(&tuning, 1);
        TrackLayout layout(song, tuning);
        layout.modes.controlType = ControlType(state.range(1));
        layout.modes.difficulty = 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(layout.GenerateTilesNew());
        benchmark::DoNotOptimize(layout.planes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * notes);
    // The rate is notes times iterations over elapsed time, and kInvert turns it into time per
    // note: 10,000 notes in 5 ms give 5e-7 s, printed as 500n.
    state.counters["ns_per_note"] = benchmark::Counter(
        double(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateTilesNew)
    ->ArgNames({"notes", "control"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {int(ControlType::Default), int(ControlType::Tap)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
