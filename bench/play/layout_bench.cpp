// Loading and laying out a song the way the play scene does (its start-up, then the layout on
// the first start), from a thousand to a million notes: the time and the heap kept per note
// must stay flat as songs grow. `layout_B_per_note` is what the level holds once laid out
// beyond the loaded song itself, `kept_B_per_note` the same with the song, `peak_B_per_note`
// the most it held on the way.
#include <benchmark/benchmark.h>

#include "../heap_count.h"
#include "../songs.h"
#include "core/calendar.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/midi/song_player.h"
#include "play/headless_layout.h"
#include "play/level_controller.h"

namespace zv {
namespace {

using bench::GeneratedSong;

void BM_LoadAndLayOutSong(benchmark::State& state) {
    const int notes = int(state.range(0));
    calendar::SetSource([] { return calendar::Instant{1'700'000'000, 0}; });
    auto bytes = std::make_shared<const std::vector<uint8_t>>(GeneratedSong(notes));
    size_t kept = 0, peak = 0, planes = 0, song = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            Engine engine(nullptr, 1);
            UserSettingsData profile;
            midi::SongPlayer player;
            LevelInfo level;
            level.levelInfoType = LevelInfoType::Remote;
            level.file.bytes = bytes;
            level.activeTracks = {0};
            const size_t before = bench::LiveBytes();
            bench::ResetPeak();
            state.ResumeTiming();

            LevelController& c = StartLevelHeadless(engine, level, profile, player);
            if (!c.GenerateTilesNew())
                state.SkipWithError("the song did not lay out");

            state.PauseTiming();
            kept = bench::LiveBytes() - before;
            peak = bench::PeakBytes() - before;
            planes = c.layout.planes.size();
            song = c.song.song().MemoryBytes();
            engine.DestroyImmediate(c.gameObject());
        }
        state.ResumeTiming();
    }
    state.counters["ns_per_note"] = benchmark::Counter(
        double(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["layout_B_per_note"] = double(kept - song) / notes;
    state.counters["kept_B_per_note"] = double(kept) / notes;
    state.counters["peak_B_per_note"] = double(peak) / notes;
    state.counters["planes"] = double(planes);
}
BENCHMARK(BM_LoadAndLayOutSong)
    ->ArgName("notes")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zv
