// Following the character through a dense song: one frame of the main and background
// streamers (and the planes they show initialising themselves), and the heap allocations a
// frame makes once the pools are warm, which must be none.
#include <benchmark/benchmark.h>

#include <memory>

#include "../heap_count.h"
#include "platform/engine/engine.h"
#include "platform/midi/writer.h"
#include "track/level_song.h"
#include "track/plane_streamer.h"
#include "track/plane_templates.h"
#include "track/track_layout.h"

namespace zv {
namespace {

// 100,000 melody notes 60 ticks apart at 160 BPM (about 21 a second) over a second track of
// chord notes that the background shows.
std::vector<uint8_t> DenseSong(int notes) {
    midi::SongWriter w;
    auto& melody = w.AddTrack().Tempo(0, 160);
    auto& chords = w.AddTrack();
    uint32_t state = 2024;
    for (int i = 0; i < notes; ++i) {
        state = state * 1664525u + 1013904223u;
        int64_t tick = int64_t(i) * 60;
        melody.Note(tick, 0, 52 + int(state >> 28) + (i / 16) % 12, 100, 50);
        if (i % 4 == 0)
            chords.Note(tick, 1, 40 + int((state >> 20) & 15), 80, 220);
    }
    return w.Bytes();
}

class FollowedLevel : public PlaneContext {
  public:
    using PlaneContext::PlaneContext;
    Vec3 character{0};
    Vec3 CharacterPosition() const override { return character; }
    bool GameStarted() const override { return true; }
};

// GCC 12 thinks the constant array behind LevelTuning's list initialisers may be read before
// it is written once both constructors are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct Track {
    LevelTuning tuning;
    LevelSong song;
    std::unique_ptr<TrackLayout> layout;
    Track() {
        song.Load(DenseSong(100'000));
        song.PrepareEventAndChannelData({0});
        song.SetScale(&tuning, 1);
        layout = std::make_unique<TrackLayout>(song, tuning);
        layout->modes.showBackgroundEvents = true;
        layout->GenerateTilesNew();
    }
};
#pragma GCC diagnostic pop

const Track& DenseTrack() {
    static const Track track;
    return track;
}

void BM_StreamersFollowTheCharacter(benchmark::State& state) {
    const Track& track = DenseTrack();
    Engine engine;
    LevelSong song = track.song;
    song.SetScale(&track.tuning, 1);
    FollowedLevel level(track.tuning, &song);
    PlaneTemplates templates(engine, level);
    templates.Install();
    auto& main = engine.CreateObject("Main Generator").AddComponent<TileGenerator>();
    main.context = &level;
    main.midiEventsData = track.layout->planes;
    auto& background =
        engine.CreateObject("Background Generator").AddComponent<BackgroundTileGenerator>();
    background.context = &level;
    background.midiEventsData = track.layout->backgroundEvents;

    // One frame of song at 60 frames a second.
    const float perFrame = song.effectiveUnitsPerTick() * (160.f / 60.f * 480.f / 60.f);
    const float end = track.layout->planes.back().position.z;
    // Warm the pools: a minute of song, then the frames are measured.
    for (int i = 0; i < 3600; ++i) {
        level.character.z += perFrame;
        engine.Step();
    }
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        level.character.z += perFrame;
        if (level.character.z > end)
            state.SkipWithError("ran off the end of the song");
        uint64_t before = bench::Allocations();
        engine.Step();
        allocations += bench::Allocations() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
    state.counters["main_planes"] = double(main.eventCubeMap.size());
    state.counters["background_planes"] = double(background.eventCubeMap.size());
    state.counters["planes_made"] =
        double(level.assets.planePools[0]->created() + level.assets.backgroundPlane->created());
}
BENCHMARK(BM_StreamersFollowTheCharacter)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The window update alone, without the engine's frame around it.
void BM_WindowUpdate(benchmark::State& state) {
    const Track& track = DenseTrack();
    Engine engine;
    LevelSong song = track.song;
    song.SetScale(&track.tuning, 1);
    FollowedLevel level(track.tuning, &song);
    PlaneTemplates templates(engine, level);
    templates.Install();
    auto& main = engine.CreateObject("Main Generator").AddComponent<TileGenerator>();
    main.context = &level;
    main.midiEventsData = track.layout->planes;
    const float perFrame = song.effectiveUnitsPerTick() * (160.f / 60.f * 480.f / 60.f);
    for (int i = 0; i < 600; ++i) {
        level.character.z += perFrame;
        main.Follow(level.character);
    }
    for (auto _ : state) {
        level.character.z += perFrame;
        main.Follow(level.character);
    }
    state.counters["planes"] = double(main.eventCubeMap.size());
}
BENCHMARK(BM_WindowUpdate)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
}  // namespace zv
