// Laying out the track: the cost per note must stay flat as songs grow.
#include <benchmark/benchmark.h>

#include "platform/midi/writer.h"
#include "track/level_song.h"
#include "track/track_layout.h"

namespace zv {
namespace {

// `notes` notes on one track: short phrases of a wandering melody with some chords, flat
// stretches (for the weave) and rests, at 140 BPM.
std::vector<uint8_t> GeneratedSong(int notes) {
    midi::SongWriter w;
    auto& t = w.AddTrack().Tempo(0, 140);
    int64_t tick = 0;
    uint32_t state = 12345;
    for (int i = 0; i < notes; ++i) {
        state = state * 1664525u + 1013904223u;
        const int key = (i / 24) % 3 == 0 ? 64 : 48 + int(state >> 27);
        t.Note(tick, 0, key, 100, 90);
        if (i % 7 == 0 && ++i < notes)
            t.Note(tick, 0, key - 5, 90, 90);
        tick += (i % 11 == 10) ? 480 : 120;
    }
    return w.Bytes();
}

void BM_GenerateTilesNew(benchmark::State& state) {
    const int notes = int(state.range(0));
    LevelTuning tuning;
    LevelSong prepared;
    prepared.Load(GeneratedSong(notes));
    prepared.PrepareEventAndChannelData({0});
    for (auto _ : state) {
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
    state.counters["ns_per_note"] = benchmark::Counter(
        double(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GenerateTilesNew)
    ->ArgNames({"notes", "control"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {int(ControlType::Default), int(ControlType::Tap)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
