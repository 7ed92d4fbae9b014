/*
 * Checks how stars and diamonds are chosen from a song's notes, how a laid-out track carries them,
 * and how the collectible objects are spawned, taken and reused. The selection tests use hand-made
 * notes; the layout tests run a generated song through the reward steps, then compare the planes
 * with the chosen notes. The object tests spawn from pools whose sink is a Counter, so a pickup
 * can be followed from contact or a direct Collect call to the reported kind and note index. The
 * sink has to be set before anything is collected.
 */
#include "track/collectibles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "song_fixture.h"
#include "track/layout_steps.h"
#include "track/note_plane.h"

namespace zv {
namespace {

midi::NoteEvent NoteAt(int32_t index, float ms) {
    midi::NoteEvent n;
    n.Index = index;
    n.RealTime = ms;
    return n;
}

TEST(RewardNotes, StarsAtOneThirdTwoThirdsAndTheLastNote) {
    std::vector<midi::NoteEvent> notes;
    for (int i = 0; i < 10; ++i)
        notes.push_back(NoteAt(100 + i, float(i) * 1000));
    // Ten notes run from 0 to 9000 ms: 103 starts at 3000, 106 at 6000, and 109 is the last.
    EXPECT_EQ(StarNotes(notes), (std::set<int32_t>{103, 106, 109}));
    // With a single note the three star positions fall together, and the set keeps one entry.
    EXPECT_EQ(StarNotes({NoteAt(7, 0)}), (std::set<int32_t>{7}));
    EXPECT_TRUE(StarNotes({}).empty());
}

TEST(RewardNotes, DiamondsTakeTheLongestGapsAndSkipStarsAndTheGateHalf) {
    // Gaps to the next note grow with the index; note 3 is a star.
    std::deque<midi::NoteEvent> notes;  // keeps the addresses the triples refer to
    std::vector<NoteTriple> triples;
    for (int i = 0; i < 8; ++i) {
        const midi::NoteEvent& previous = notes.emplace_back();
        const midi::NoteEvent& note = notes.emplace_back(NoteAt(i, 3000.f + float(i) * 4000));
        // The gap after note i is 100 * (i + 1) ms, from 100 ms for note 0 to 800 ms for note 7,
        // so a higher index wins unless a rule excludes it.
        const midi::NoteEvent& next =
            notes.emplace_back(NoteAt(i + 1, note.RealTime + 100.f * float(i + 1)));
        triples.push_back({previous, note, next});
    }
    const std::set<int32_t> stars{3};
    const double duration = 40000;  // notes 0-4 lie in the first half
    // In the first half the longest gaps belong to notes 4 (500 ms), 3 (400 ms) and 2 (300 ms).
    // Note 3 is a star, so the budget of two goes to 4 and 2.
    EXPECT_EQ(DiamondNotes(triples, stars, false, duration, 2), (std::set<int32_t>{2, 4}));
    // With the flag true the second half is open too, and the gaps of 800 and 700 ms win.
    EXPECT_EQ(DiamondNotes(triples, stars, true, duration, 2), (std::set<int32_t>{6, 7}));
    // Fewer candidates than the budget: all of them.
    EXPECT_EQ(DiamondNotes(triples, stars, false, duration, 24), (std::set<int32_t>{0, 1, 2, 4}));
}

// A song laid out with the reward steps installed.
struct Laid {
    // One note every 400 ms for `seconds`, the last one just after.
    void LayOut(int seconds, bool hideOptions) {
        // For 60 seconds this makes 60 * 5 / 2 + 1 = 151 notes; the last starts at 150 * 400 =
        // 60000 ms, and its length brings the song to about 60125 ms.
        testing::LoadInto(
            song,
            testing::SongBytes({testing::NoteRun(seconds * 5 / 2 + 1, 0, 384, {60, 64, 67, 72})}));
        song.SetScale(&tuning, 1);
        // The hooks go in before generation, since the layout calls the reward steps while it lays
        // the tiles.
        layout.SetHooks(&steps);
        layout.modes.hideOptions = hideOptions;
        layout.modes.hideMidAir = true;
        // ASSERT_TRUE returns from LayOut only, so the calling test goes on after a failure here.
        ASSERT_TRUE(layout.GenerateTilesNew());
    }
    LevelSong song;
    LevelTuning tuning;
    // Built from song and tuning, so it must stay declared after both: members are initialised in
    // declaration order.
    TrackLayout layout{song, tuning};
    LayoutSteps steps;
};

TEST(RewardLayout, AMinuteOfSongHasTwelveDiamondsWithGatesAndTwentyFourWithout) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        Laid laid;
        laid.LayOut(60, hidden);
        const LevelSong& song = laid.song;
        const TrackLayout& layout = laid.layout;
        ASSERT_NEAR(song.durationMs(), 60125, 1);
        // Gates take the second half of the song, which leaves half as many diamonds as when the
        // options are hidden.
        EXPECT_EQ(layout.diamondNotes.size(), hidden ? 24u : 12u);
        EXPECT_EQ(song.optionNoteEvents.size(), hidden ? 0u : 4u);
        const double duration = song.durationMs();
        int carried = 0;
        for (const MidiEventData& d : layout.planes) {
            const float t = d.listEvent().RealTime;
            const bool gate = d.type == MidiEventPlaneType::DoubleNote;
            carried += d.numberOfDiamonds;
            // Gates and diamonds keep clear of the first and last two seconds of the song.
            if (gate || d.numberOfDiamonds) {
                EXPECT_GT(t, 2000.f);
                EXPECT_LT(t, duration - 2000);
            }
            if (!hidden && d.numberOfDiamonds) {
                EXPECT_LT(t, duration / 2);  // gates have the second half
            }
            if (gate) {
                EXPECT_GT(t, duration / 2);
            }
            // Compares both ways: a flagged plane must belong to a star note, and a star note's
            // plane must be flagged.
            EXPECT_EQ(d.star, layout.starNotes.count(d.listEvent().Index) == 1);
        }
        // The sum over the planes shows that no chosen diamond was lost or laid twice.
        EXPECT_EQ(carried, int(layout.diamondNotes.size()));
        EXPECT_EQ(layout.starNotes.size(), 3u);
    }
}

TEST(RewardLayout, StarMarkersArePlacedInSongOrder) {
    Laid laid;
    std::vector<int32_t> placed;
    // Set before LayOut because the markers are placed during generation.
    laid.steps.placeStarMarker = [&](const midi::NoteEvent& n) { placed.push_back(n.Index); };
    laid.LayOut(20, false);
    // The set iterates by rising note index, so equality also proves one marker per star with no
    // repeats.
    EXPECT_EQ(placed,
              (std::vector<int32_t>(laid.layout.starNotes.begin(), laid.layout.starNotes.end())));
}

class Counter : public RewardSink {
  public:
    // Copies the kind and index at the moment of the call, because the controller goes back to its
    // pool and can be tagged for another note.
    void OnCollect(CollectibleController& c) override { taken.emplace_back(c.type, c.index); }
    std::vector<std::pair<CollectibleType, int32_t>> taken;
};

// A kinematic unit box, moved by the test through its transform. It starts 3 units before the
// origin, at the height where the diamond is spawned.
GameObject& Runner(Engine& e) {
    GameObject& o = e.CreateObject("runner");
    o.transform().localPosition = {0, 1.8f, -3};
    o.AddComponent<BoxCollider>().size = {1, 1, 1};
    o.AddComponent<Rigidbody>().SetKinematic(true);
    return o;
}

TEST(Collectible, ARunnerTakesItOnceAndItGoesBackToItsPool) {
    Engine e;
    PhysicsWorld::Of(e);
    Counter counter;
    CollectiblePools pools(e);
    pools.sink = &counter;
    CollectibleController& d =
        pools.Spawn(CollectibleType::Diamond, {0, 1.8f, 0}, IdentityQuat(), 42);
    int despawned = 0;
    d.onDespawn = [&] { ++despawned; };
    GameObject& runner = Runner(e);
    // A second body arriving in the same step must not make it count twice.
    GameObject& other = Runner(e);
    other.transform().localPosition = {0.2f, 1.8f, -3};
    // Sixty steps of 0.1 carry both boxes from z = -3 to z = 3, right through the diamond at 0.
    for (int i = 0; i < 60; ++i) {
        runner.transform().localPosition.z += 0.1f;
        other.transform().localPosition.z += 0.1f;
        e.Step();
    }
    ASSERT_EQ(counter.taken.size(), 1u);
    EXPECT_EQ(counter.taken[0], std::make_pair(CollectibleType::Diamond, 42));
    EXPECT_EQ(despawned, 1);
    EXPECT_FALSE(d.gameObject().activeSelf());
    EXPECT_EQ(pools.PoolFor(CollectibleType::Diamond)->available(), 1u);
    // Taken again it is the same object, tagged for its new note.
    CollectibleController& again =
        pools.Spawn(CollectibleType::Diamond, {5, 0, 0}, IdentityQuat(), 43);
    EXPECT_EQ(&again, &d);
    EXPECT_EQ(again.index, 43);
    // The callback belonged to the earlier use; reuse must clear it, or the old owner would hear
    // of the new note's despawn.
    EXPECT_FALSE(again.onDespawn);
}

TEST(Collectible, TurnsFortyFiveDegreesASecondAboutTheVertical) {
    Engine e;  // 60 Hz fixed clock
    CollectiblePools pools(e);
    CollectibleController& s = pools.PlaceStar({0, 1.8f, 0}, 1);
    // Local y lies flat once the star is tilted, so its heading shows the turn; local z would
    // point along the vertical and show nothing.
    const Vec3 faceBefore = s.transform().rotation() * Vec3(0, 1, 0);
    e.RunFrames(61);
    const Vec3 face = s.transform().rotation() * Vec3(0, 1, 0);
    // The star stays upright (turned -90 about x) while it turns about y.
    EXPECT_NEAR(face.y, faceBefore.y, 1e-4f);
    float turned =
        glm::degrees(std::atan2(face.x, face.z) - std::atan2(faceBefore.x, faceBefore.z));
    // Wraps the difference into -180 to 180 across the atan2 seam: a raw -315 becomes 225, then
    // 45.
    turned = std::fmod(turned + 540.f, 360.f) - 180.f;
    // Measured against the engine's own clock, so the frame count need not make exactly one
    // second. Either direction of turn passes.
    EXPECT_NEAR(std::fabs(turned), 45 * e.time().time, 0.01);
    EXPECT_NEAR(e.time().time, 1, 0.02);
}

TEST(Collectible, PlaneTagsAndBareTemplatesAreHonoured) {
    Engine e;
    PhysicsWorld::Of(e);
    Counter counter;
    CollectiblePools pools(e);
    pools.sink = &counter;
    // A scene template with only a trigger: it is collected as its pool's kind.
    pools.diamond10x = [](Engine& en, Transform* parent) -> GameObject& {
        GameObject& o = en.CreateObject("bare", parent);
        auto& c = o.AddComponent<SphereCollider>();
        c.isTrigger = true;
        return o;
    };
    // A plane takes it straight from the pool and tags it with its note.
    ObjectPool* pool = pools.PoolFor(CollectibleType::DiamondMulti);
    GameObject& o = pool->Spawn({0, 1.8f, 0});
    // The tag arrives after Spawn, so the reported index cannot be settled while spawning.
    auto& tag = o.AddComponent<PlacedCollectible>();
    tag.index = 77;
    tag.pool = pool;
    auto* c = o.GetComponent<CollectibleController>();
    // The template adds no controller of its own, so finding one shows that the pool supplied it.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->type, CollectibleType::DiamondMulti);
    c->Collect();
    ASSERT_EQ(counter.taken.size(), 1u);
    EXPECT_EQ(counter.taken[0], std::make_pair(CollectibleType::DiamondMulti, 77));
    EXPECT_EQ(pool->available(), 1u);
}

TEST(Collectible, AJetpackMadeByItsPlaneStillReachesTheLevel) {
    Engine e;
    Counter counter;
    CollectiblePools pools(e);
    pools.sink = &counter;
    GameObject& plane = e.CreateObject("jump start");
    // Made outside any pool, but given the pools so that its controller can reach their sink.
    GameObject& jetpack = MakeJetpackObject(e, &plane.transform(), &pools);
    jetpack.GetComponent<CollectibleController>()->Collect();
    ASSERT_EQ(counter.taken.size(), 1u);
    EXPECT_EQ(counter.taken[0].first, CollectibleType::JetPack);
    EXPECT_FALSE(jetpack.activeSelf());  // no pool: hidden under its plane
    EXPECT_EQ(jetpack.transform().parent(), &plane.transform());
}

TEST(Collectible, DiamondKindFollowsTheChance) {
    Engine e;
    CollectiblePools pools(e);
    // A fixed seed keeps the draws the same on each run.
    Random random(2);
    int multi = 0;
    for (int i = 0; i < 50; ++i)
        for (auto* d : pools.PlaceDiamonds({0, 0, float(i)}, 2, i, 0.7, random))
            multi += d->type == CollectibleType::DiamondMulti;
    // Fifty rounds of two make 100 diamonds, so a chance of 0.7 should give about 70; the limits
    // allow 15 either way.
    EXPECT_GT(multi, 55);
    EXPECT_LT(multi, 85);
    // Chances of 1 and 0 leave nothing to the draw, so these hold for any seed.
    for (auto* d : pools.PlaceDiamonds({0, 0, 0}, 3, 1, 1, random))
        EXPECT_EQ(d->type, CollectibleType::DiamondMulti);
    for (auto* d : pools.PlaceDiamonds({0, 0, 0}, 3, 1, 0, random))
        EXPECT_EQ(d->type, CollectibleType::Diamond);
}

}  // namespace
}  // namespace zv
