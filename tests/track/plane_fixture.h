// A level for the plane tests: a real engine on a fixed clock, the real plane templates, and
// a context whose character, flags and calls into play the test sets and reads.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/pool.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "track/note_plane_kinds.h"
#include "track/plane_context.h"
#include "track/plane_templates.h"

namespace zv::testing {

// Queries from the planes are answered out of public fields that a test sets between frames. Calls
// the planes make into play are counted or appended to the vectors, so a test can check both how
// often they came and in which order.
class TestLevel : public PlaneContext {
  public:
    explicit TestLevel(const LevelTuning& t) : PlaneContext(t) {}

    Vec3 character{0};
    bool errorState = false, started = true, ended = false, dieImmediately = false, cat = false;
    bool pianoTiles = false, playing = true;
    float songMs = 0;
    // Bodies are looked up by their path. The map doesn't own them, and a path a test didn't
    // register gives null, as for a character without that bone.
    std::map<std::string, Rigidbody*> bones;

    std::vector<midi::NoteEvent> streamed;
    std::vector<bool> successes;
    std::vector<Operation> chosen;
    std::vector<os::HapticPreset> pulses;
    std::vector<int32_t> activeRegions;
    std::vector<GameObject*> failJoints;
    int losses = 0, wins = 0, wrongSteps = 0;

    Vec3 CharacterPosition() const override { return character; }
    bool CharacterErrorState() const override { return errorState; }
    Rigidbody* CharacterBone(std::string_view path) override {
        auto it = bones.find(std::string(path));
        return it == bones.end() ? nullptr : it->second;
    }
    void OnWrongNoteStepped() override { ++wrongSteps; }
    bool GameStarted() const override { return started; }
    bool GameEnded() const override { return ended; }
    bool ShouldDieImmediately() const override { return dieImmediately; }
    bool CatMode() const override { return cat; }
    bool PianoTiles() const override { return pianoTiles; }
    bool SongPlaying() const override { return playing; }
    float SongTimeMs() const override { return songMs; }
    void LoseLevel() override { ++losses; }
    void WinLevel() override { ++wins; }
    void PlaySuccess(bool perfect) override { successes.push_back(perfect); }
    void OnChooseOperation(const Operation& op) override { chosen.push_back(op); }
    void SetFailJoint(GameObject& j) override { failJoints.push_back(&j); }
    void SetActiveRegion(int32_t index) override { activeRegions.push_back(index); }
    void PlayStreamEvent(const midi::NoteEvent& e) override { streamed.push_back(e); }
    bool HapticsEnabled() const override { return true; }
    void PlayHaptic(os::HapticPreset p) override { pulses.push_back(p); }
    // Pitch 0 to 127 maps onto 0 to 1 of the gradient, so the default pitch 60 is read at about
    // 0.47.
    Color GetNoteColor(const midi::NoteEvent& n) const override {
        return assets.noteGradient.Evaluate(float(n.Value) / 127.f);
    }
};

// The tick follows from the index, 240 ticks apiece: index 2 stands at tick 480. RealTime and
// Duration don't follow from the tick or the length, so a test that depends on a note's time must
// pass realTime itself.
inline midi::NoteEvent NoteAt(int32_t index, int value = 60, float realTime = 0,
                              int32_t length = 240) {
    midi::NoteEvent e;
    e.Index = index;
    e.Tick = index * 240;
    e.Value = value;
    e.Command = midi::kNoteOn;
    e.Velocity = 100;
    e.Length = length;
    e.Duration = 250;
    e.RealTime = realTime;
    return e;
}

// An empty collectible, so that the tests see what planes place and take back.
inline GameObject& Token(Engine& e, Transform* parent) {
    return e.CreateObject("Token", parent);
}

// Members are built in the order they are declared below and destroyed in reverse: the level needs
// the tuning, the templates need the engine and the level, and the pools need the engine. Keep
// that order when adding a member.
class PlaneTest : public ::testing::Test {
  protected:
    PlaneTest()
        : engine(std::make_unique<FixedClock>(0.05)),
          level(tuning),
          templates(engine, level),
          diamonds(engine, Token, "Diamonds"),
          diamonds10x(engine, Token, "Diamonds10x"),
          stars(engine, Token, "Stars") {
        templates.Install();
        // Set after Install, so that the level holds these countable token pools whatever Install
        // has put there.
        level.assets.diamond = &diamonds;
        level.assets.diamond10x = &diamonds10x;
        level.assets.star = &stars;
        // Static state of NotePlane outlives a fixture, so it is cleared here to keep one test
        // from affecting the next.
        NotePlane::ResetStatics();
    }
    // Runs before the members are destroyed, so tweens end while the objects they may move still
    // exist.
    ~PlaneTest() override { tween::KillAll(); }

    // A plane from `prefab` at `at` for `note`, initialised as the streamer would leave it.
    template <class T>
    T& Show(const Prefab& prefab, const midi::NoteEvent& note, Vec3 at = Vec3(0),
            float length = 2) {
        // The prefab must carry a component of type T. The spawned plane belongs to this pool and
        // is told so through origin.
        ObjectPool& pool = templates.PoolOf(prefab, "test");
        GameObject& o = pool.Spawn(at);
        T* plane = o.GetComponent<T>();
        EXPECT_NE(plane, nullptr);
        // These fields have to be filled in before the Step below, because a plane initialises in
        // its first frame and reads them then. With the default length of 2, zOffset is 1.
        plane->noteEvent = note;
        plane->length = length;
        plane->zOffset = length / 2;
        plane->origin = &pool;
        engine.Step();
        return *plane;
    }

    // Objects out of the pool right now: with 14 made and 4 waiting for reuse, 10 are active.
    size_t ActiveIn(ObjectPool& pool) const { return pool.created() - pool.available(); }

    LevelTuning tuning;
    Engine engine;
    TestLevel level;
    PlaneTemplates templates;
    ObjectPool diamonds, diamonds10x, stars;
};

}  // namespace zv::testing
