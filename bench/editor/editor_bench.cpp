// What a player waits for in the editor: opening a long level (reading it into the event
// list), saving it (writing the file), and one undo step (a snapshot of the song).
#include <benchmark/benchmark.h>

#include "editor/editor_song.h"
#include "platform/midi/writer.h"

namespace {

std::vector<uint8_t> LongSong(int notes) {
    zv::midi::SongWriter w(480);
    auto& t = w.AddTrack();
    t.Tempo(0, 120);
    for (int i = 0; i < notes; ++i)
        t.Note(int64_t(i) * 120, 0, 48 + i % 36, 100, 100);
    return w.Bytes();
}

void BM_OpenLevel(benchmark::State& state) {
    const auto bytes = LongSong(int(state.range(0)));
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::editor::EditorSong::Read(bytes, &error));
}
BENCHMARK(BM_OpenLevel)->Arg(1500)->Arg(10000);

void BM_SaveLevel(benchmark::State& state) {
    std::string error;
    const auto song = *zv::editor::EditorSong::Read(LongSong(int(state.range(0))), &error);
    for (auto _ : state)
        benchmark::DoNotOptimize(song.Bytes());
}
BENCHMARK(BM_SaveLevel)->Arg(1500)->Arg(10000);

void BM_UndoSnapshot(benchmark::State& state) {
    std::string error;
    const auto song = *zv::editor::EditorSong::Read(LongSong(int(state.range(0))), &error);
    for (auto _ : state) {
        zv::editor::EditorSong copy = song;
        benchmark::DoNotOptimize(copy.events.data());
    }
}
BENCHMARK(BM_UndoSnapshot)->Arg(1500)->Arg(10000);

}  // namespace
