// One frame of play during a dense passage: the song player reporting its batch, every note
// judged against the character, the streamers following it, the character choosing its
// state and moving along the auto-pilot path; and the heap allocations such a frame makes.
#include <benchmark/benchmark.h>

#include <memory>

#include "../heap_count.h"
#include "core/calendar.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/midi/song_player.h"
#include "platform/midi/writer.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/play_link.h"
#include "play/player_controller.h"
#include "track/auto_pilot.h"
#include "track/plane_context.h"
#include "track/plane_streamer.h"
#include "track/plane_templates.h"

namespace zv {
namespace {

// Sixteenth notes at 160 BPM (about 21 a second) with a chord under every fourth.
std::vector<uint8_t> DenseSong(int notes) {
    midi::SongWriter w;
    auto& melody = w.AddTrack().Tempo(0, 160);
    uint32_t state = 7;
    for (int i = 0; i < notes; ++i) {
        // Unsigned arithmetic wraps by definition, so the sequence is the same on each run.
        state = state * 1664525u + 1013904223u;
        const int64_t tick = int64_t(i) * 60;
        // The top four bits give 0 to 15, and the base rises a semitone every 16 notes through 12
        // steps, so keys run from 52 to 78.
        melody.Note(tick, 0, 52 + int(state >> 28) + (i / 16) % 12, 100, 50);
        if (i % 4 == 0) {
            // Both chord notes use the same three bits, which keeps them 7 semitones apart: a
            // value of 3 gives 43 and 50.
            melody.Note(tick, 0, 40 + int((state >> 20) & 7), 80, 50);
            melody.Note(tick, 0, 47 + int((state >> 20) & 7), 80, 50);
        }
    }
    return w.Bytes();
}

class BenchPlanes : public PlaneContext {
  public:
    using PlaneContext::PlaneContext;
    Vec3 CharacterPosition() const override {
        // Until a character exists the origin stands in for its position.
        return PlayerController::instance ? PlayerController::instance->transform().position()
                                          : Vec3(0);
    }
    bool GameStarted() const override { return true; }
    bool HapticsEnabled() const override { return false; }
};

// Joins the loop, the generator and the character without a real scene. It owns neither main nor
// loop, and both must be set before the first engine step, since its methods use them unchecked.
class BenchLink : public PlayLink {
  public:
    bool GameStarted() const override { return true; }
    NotePlane* MainPlane(int32_t index) const override { return main->eventCubeMap.Find(index); }
    const AnimationCurve* AutoPilotCurve() const override { return &path; }
    void UpdateNote() override { loop->UpdateNote(); }
    // Successes are only counted, which supplies the hits per frame.
    void PlaySuccess(bool) override { ++hits; }
    TileGenerator* main = nullptr;
    MusicLoop* loop = nullptr;
    AnimationCurve path;
    int hits = 0;
};

// The streamers follow the character, as the level controller has them do.
class Follower : public Component {
  public:
    TileGenerator* main = nullptr;

  protected:
    void Update() override {
        // Nothing moves until the character has been created.
        if (PlayerController::instance)
            main->Follow(PlayerController::instance->transform().position());
    }
};

void BM_OneFrameOfADensePassage(benchmark::State& state) {
    // A constant clock keeps anything that depends on the date the same between runs.
    calendar::SetSource([] { return calendar::Instant{1'700'000'000, 0}; });
    Engine engine;
    UserSettingsData profile;
    profile.autopilot = true;
    profile.numberOfCompletes = 3;
    midi::SongPlayer player;
    const std::vector<uint8_t> bytes = DenseSong(6000);

    GameObject& root = engine.CreateObject("Level Controller");
    LevelController& level = root.AddComponent<LevelController>();
    level.levelInfo.levelInfoType = LevelInfoType::Remote;
    level.levelInfo.file.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
    level.levelInfo.activeTracks = {0};
    level.profile = &profile;
    level.midiFilePlayer = &player;
    // The level info, profile and player are set before loading, and loading comes before tile
    // generation, whose planes feed both the generator and the auto-pilot path below.
    level.LoadMidiFile();
    if (!level.GenerateTilesNew()) {
        state.SkipWithError("the song did not lay out");
        return;
    }

    BenchPlanes planes(level.tuning, &level.song);
    PlaneTemplates templates(engine, planes);
    templates.Install();
    auto& main = engine.CreateObject("Main Generator").AddComponent<TileGenerator>();
    main.context = &planes;
    main.midiEventsData = level.layout.planes;
    root.AddComponent<Follower>().main = &main;

    BenchLink link;
    link.main = &main;
    // Fills the curve inside link from the same planes the generator received, so the path matches
    // the tiles being judged.
    PrepareAutoPilotData(level.layout.planes, level.tuning.controlType, level.tuning.width,
                         level.song.optionNoteEvents, {}, link.path);
    MusicLoop loop(level, link);
    loop.Connect();
    // The loop takes the link when it is constructed, so the pointer back can only be set
    // afterwards.
    link.loop = &loop;
    root.AddComponent<MusicLoopRunner>().loop = &loop;
    CreatePlayerCharacter(engine, &level, &link);
    // One step lets the new components run before the music starts.
    engine.Step();
    player.Play();
    for (int i = 0; i < 600; ++i)  // ten seconds warm the pools
        engine.Step();

    uint64_t allocations = 0, frames = 0;
    // Hits from the warm-up are subtracted later, so only measured frames count.
    const int hitsBefore = link.hits;
    for (auto _ : state) {
        // Frames after the end of the song would be cheaper and distort the result.
        if (!player.IsPlaying())
            state.SkipWithError("ran off the end of the song");
        // The count is taken right around the step, so allocations of the benchmark loop stay out.
        // It covers the whole process, so other threads allocating meanwhile would be included.
        const uint64_t before = bench::Allocations();
        engine.Step();
        allocations += bench::Allocations() - before;
        ++frames;
    }
    const double n = double(frames ? frames : 1);
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["hits_per_frame"] = double(link.hits - hitsBefore) / n;
    // The number shown after the last frame, not an average.
    state.counters["planes_shown"] = double(main.eventCubeMap.size());
}
// The count is fixed because the song is finite: with the warm-up, 6600 frames play after it
// starts, and DenseSong must be long enough to cover them.
BENCHMARK(BM_OneFrameOfADensePassage)->Unit(benchmark::kMicrosecond)->Iterations(6000);

}  // namespace
}  // namespace zv
