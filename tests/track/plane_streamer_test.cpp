/*
 * Runs the tile generators frame by frame over lists of plane descriptions and checks which planes
 * exist around the character. A test fills midiEventsData, moves level.character and steps the
 * engine; the generator then takes planes from the pools or gives them back, and eventCubeMap
 * holds those on show. The window reaches from 10 units behind the character, inclusive, to 60
 * ahead, exclusive. A new plane initialises one frame after it is made, so tests that read its
 * contents step twice. The background generator is checked in the same way on a loaded song.
 */
#include "track/plane_streamer.h"

#include <gtest/gtest.h>

#include <deque>

#include <algorithm>
#include <set>

#include "plane_fixture.h"
#include "song_fixture.h"

namespace zv {
namespace {

using testing::NoteAt;
using testing::PlaneTest;

// Holds a main generator wired to the test level. The generator is a component owned by the
// engine, so the fixture keeps a reference.
class Streamer : public PlaneTest {
  protected:
    Streamer() : generator(engine.CreateObject("Main Generator").AddComponent<TileGenerator>()) {
        generator.context = &level;
    }
    // Makes one description per z, with note indices counted from 1: the plane at zs[i] has index
    // i + 1. The count restarts with each call, so a test should call this once. The z values are
    // given in ascending order, as the window is a range of positions in the list.
    void Describe(const std::vector<float>& zs) {
        int32_t i = 1;
        for (float z : zs) {
            MidiEventData d;
            d.position = Vec3(0, 0, z);
            d.SetNote(notes.emplace_back(NoteAt(i++)));
            generator.midiEventsData.push_back(d);
        }
    }
    std::deque<midi::NoteEvent> notes;  // the planes' notes; a deque keeps their addresses
    // Besides collecting the keys, checks that each plane on show is active and carries the note
    // its key names, so a stale or wrongly reused plane fails here.
    std::set<int32_t> Shown() const {
        std::set<int32_t> out;
        for (auto [index, plane] : generator.eventCubeMap) {
            EXPECT_TRUE(plane->gameObject().activeInHierarchy());
            EXPECT_EQ(plane->noteEvent.Index, index);
            out.insert(index);
        }
        return out;
    }
    // Counts planes out of the first pool, which serves descriptions of the default type. Compared
    // with the map's size, it reveals planes that left the map without going back.
    size_t Live() { return ActiveIn(*level.assets.planePools[0]); }

    TileGenerator& generator;
};

// The far edge is strict: 59.9 is inside and 60 is not. Moving the character to 0.2 brings the
// second plane to a distance of 59.8, and it appears.
TEST_F(Streamer, APlaneJustInsideTheEnterDistanceExistsAndOneAtItDoesNot) {
    Describe({59.9f, 60.f});
    engine.Step();
    EXPECT_EQ(Shown(), (std::set<int32_t>{1}));
    level.character.z = 0.2f;
    engine.Step();
    EXPECT_EQ(Shown(), (std::set<int32_t>{1, 2}));
}

TEST_F(Streamer, TheFirstUpdateGrowsTheWindowFromNothing) {
    Describe({-11, -10, -9.99f, 0, 30, 59.99f, 60, 100});
    // -1 in both bounds marks a window that hasn't been opened yet.
    EXPECT_EQ(generator.A, -1);
    EXPECT_EQ(generator.B, -1);
    level.started = false;
    engine.Step();
    EXPECT_TRUE(Shown().empty());  // nothing before the game starts
    level.started = true;
    engine.Step();
    // A and B are zero-based positions in midiEventsData and form a half-open range: [1, 6) covers
    // z = -10, -9.99, 0, 30 and 59.99, whose note indices are 2 to 6. The plane at exactly -10 is
    // kept, the one at 60 isn't.
    EXPECT_EQ(generator.A, 1);
    EXPECT_EQ(generator.B, 6);
    EXPECT_EQ(Shown(), (std::set<int32_t>{2, 3, 4, 5, 6}));
    EXPECT_EQ(generator.lastPosition, Vec3(0));
}

TEST_F(Streamer, PlanesTakeTheirDescriptionsSizesAndAreReturnedBehindTheCharacter) {
    Describe({0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75});
    generator.midiEventsData[1].star = true;
    generator.midiEventsData[1].numberOfDiamonds = 1;
    engine.Step();
    engine.Step();  // new planes start (and initialise) in the frame after they were made
    NotePlane* p = generator.eventCubeMap.Find(2);
    ASSERT_NE(p, nullptr);
    float length = level.GetNoteLength(NoteAt(2));  // 240 ticks at 0.015
    // The tile is shortened by half the gutter, but zOffset is half of the uncut length.
    EXPECT_FLOAT_EQ(p->length, length - tuning.gutterZ / 2);
    EXPECT_FLOAT_EQ(p->zOffset, length / 2);
    EXPECT_TRUE(p->star);
    EXPECT_EQ(p->transform().parent(), &generator.transform());
    EXPECT_EQ(p->transform().position(), Vec3(0, 0, 5));
    EXPECT_EQ(ActiveIn(stars), 1u);
    // At z = 0 the planes from 0 to 55 are within reach, twelve of them.
    EXPECT_EQ(Live(), 12u);
    size_t most = 0;
    for (float z = 0; z <= 40; z += 0.5f) {
        // Half a unit per frame is finer than the spacing of 5, so planes come and go singly. At
        // 10.5 the plane at 0 leaves in the same frame as the one at 70 enters.
        level.character.z = z;
        engine.Step();
        EXPECT_EQ(Live(), generator.eventCubeMap.size());
        most = std::max(most, Live());
    }
    // At z = 40 the window is [30, 100), which leaves the planes from 30 to 75.
    EXPECT_EQ(Shown(), (std::set<int32_t>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // The star is a pooled object of its own, so it has to be handed back when its plane goes, or
    // the pool would grow with each star met.
    EXPECT_EQ(ActiveIn(stars), 0u);  // went back with its plane
    // Planes are reused: never more made than were shown at once.
    EXPECT_EQ(level.assets.planePools[0]->created(), most);
}

// The windows at 300 and at 120 are [290, 360) and [110, 180), which don't overlap. The generator
// must hand back what it showed and find the new range behind the old one, not just extend it.
TEST_F(Streamer, MovingBackwardAfterASetBackShowsTheWindowAroundTheNewPosition) {
    std::vector<float> zs;
    for (int i = 0; i < 100; ++i)
        zs.push_back(float(i) * 4);
    Describe(zs);
    level.character.z = 200;
    engine.Step();
    level.character.z = 300;
    engine.Step();
    level.character.z = 120;  // revived further back
    engine.Step();
    std::set<int32_t> expected;
    for (int i = 0; i < 100; ++i)
        if (zs[size_t(i)] >= 110 && zs[size_t(i)] < 180)
            expected.insert(i + 1);
    EXPECT_EQ(Shown(), expected);
    // Equal counts show that the far window's planes went back to their pool.
    EXPECT_EQ(Live(), expected.size());
    // 28 x 4 = 112 is the first z at or past 110 and 45 x 4 = 180 is the first one out of reach,
    // so 17 planes stand in [28, 45).
    EXPECT_EQ(generator.A, 28);
    EXPECT_EQ(generator.B, 45);
}

TEST_F(Streamer, KindsComeFromTheirOwnTemplates) {
    Describe({1, 2});
    generator.midiEventsData[1].type = MidiEventPlaneType::PianoTilesNote;
    engine.Step();
    EXPECT_NE(dynamic_cast<SingleNotePlane*>(generator.eventCubeMap.at(1)), nullptr);
    EXPECT_NE(dynamic_cast<PianoTilesNotePlane*>(generator.eventCubeMap.at(2)), nullptr);
    // Two descriptions were given, so index 3 has no plane, and at() reports that by throwing
    // where Find returns a pointer.
    EXPECT_THROW(generator.eventCubeMap.at(3), std::out_of_range);
}

TEST(NotePlaneMapTest, KeepsIndicesSortedWhateverTheOrderOfInsertion) {
    NotePlaneMap map;
    // Any non-null address will do, as the map stores the pointer without the test ever following
    // it; being non-null, it can be told from the null that Erase returns for a missing key.
    NotePlane* fake = reinterpret_cast<NotePlane*>(uintptr_t(16));
    // 9 comes twice and must still take one entry.
    for (int32_t i : {5, 9, 7, 1, 9})
        map.Insert(i, fake);
    std::vector<int32_t> keys;
    for (auto [k, v] : map)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 5, 7, 9}));
    EXPECT_EQ(map.Erase(7), fake);
    EXPECT_EQ(map.Erase(7), nullptr);
    EXPECT_FALSE(map.Contains(7));
    EXPECT_EQ(map.count(9), 1u);
}

// ---------------------------------------------------------------- background

class Background : public PlaneTest {
  protected:
    // The order matters: the notes must be loaded before the scale is set, and the level gets the
    // song once it is ready. Track 0 is the active one, the other tracks are background.
    void Load(const std::vector<std::vector<testing::Note>>& tracks) {
        testing::LoadInto(song, testing::SongBytes(tracks), {0});
        song.SetScale(&tuning, 1);
        level.SetSong(&song);
    }
    // The song is a member of this class and is destroyed before the base's level, so the level
    // has to let go of it first.
    ~Background() override { level.SetSong(nullptr); }
    LevelSong song;
};

// Pitch 60 is the top note of track 1 and the bottom note of track 0, so the two tracks alone
// would give it different colours. The material is kept by note number, and the second request
// gets the one made for the first.
TEST_F(Background, NotesWithOneNumberShareTheColourOfWhicheverWasColouredFirst) {
    Load({{{0, 60}, {480, 72}}, {{0, 60}, {480, 48}}});
    const auto& notes = song.listEvents();
    std::vector<midi::NoteEvent> ons;
    for (const auto& e : notes)
        if (LevelSong::IsValidNoteOnEvent(e))
            ons.push_back(e);
    ASSERT_EQ(ons.size(), 4u);
    // These point into ons, which must not grow from here on.
    const midi::NoteEvent* a = nullptr;
    const midi::NoteEvent* b = nullptr;
    for (const auto& e : ons)
        if (e.Value == 60)
            (e.Track == 0 ? a : b) = &e;
    ASSERT_TRUE(a && b);
    MaterialPtr first = level.GetBackgroundMaterial(*b);   // track 1 first: 60 is its top note
    MaterialPtr second = level.GetBackgroundMaterial(*a);  // track 0: 60 is its bottom note
    EXPECT_EQ(first, second);
    // Rank 1 is the gradient's end, and nine tenths of the way from there to the passive colour
    // gives the muted background shade.
    Color top =
        Color::Lerp(level.assets.noteGradient.Evaluate(1), level.assets.passiveNoteColor, 0.9f);
    EXPECT_NEAR(first->color.r, top.r, 1e-5);
    EXPECT_NEAR(first->color.g, top.g, 1e-5);
    // The tint goes on a material of its own; colouring the shared note material would change the
    // notes on the track too.
    EXPECT_NE(first, level.assets.noteMaterial);
}

TEST_F(Background, BackgroundNotesStreamBelowAndBesideTheTrack) {
    Load({{{0, 60}}, {{0, 40}, {960, 50}}, {{480, 64}, {960, 64}}});
    auto& gen = engine.CreateObject("Background").AddComponent<BackgroundTileGenerator>();
    gen.context = &level;
    gen.increment = 2;
    for (const auto& e : song.listEvents())
        if (LevelSong::IsValidNoteOnEvent(e) && e.Track != 0)
            gen.midiEventsData.push_back(e);
    level.character.z = 0;
    engine.Step();
    // The first frame makes the planes, the second lets them initialise.
    engine.Step();
    ASSERT_EQ(gen.eventCubeMap.size(), 4u);
    float W = tuning.playableWidth;
    // Each track has its own depth, two units further down per track: track 1 lies at -4 and track
    // 2 at -6. Across, a track's pitches spread over a band of three playable widths, so 40 and
    // 50, the lowest and highest of track 1, stand at its two ends.
    for (auto [index, plane] : gen.eventCubeMap) {
        const midi::NoteEvent& n = plane->noteEvent;
        Vec3 p = plane->transform().position();
        EXPECT_FLOAT_EQ(p.y, -2.f * float(n.Track + 1));
        if (n.Track == 1)
            EXPECT_NEAR(p.x, n.Value == 40 ? -1.5f * W : 1.5f * W, 1e-4);
        else  // one pitch: the left end of its band
            EXPECT_NEAR(p.x, -1.5f * W, 1e-4);
        EXPECT_EQ(plane->mr->sharedMaterial, level.GetBackgroundMaterial(n));
        float b = level.GetNoteLength(n);
        EXPECT_NEAR(plane->mr->transform().localPosition.z, -b / 2, 1e-5);
    }
    // The window runs on units per tick × tick.
    gen.enterDistance = 1;
    gen.exitDistance = 0;
    // Tick 960 now lies half a unit ahead, inside the reach of 1, while ticks 0 and 480 are behind
    // the character and an exit distance of 0 drops them. Both notes at tick 960 stay, and the set
    // reduces them to one entry.
    level.character.z = level.effectiveUnitsPerTick() * 960 - 0.5f;
    engine.Step();
    std::set<int64_t> ticks;
    for (auto [index, plane] : gen.eventCubeMap)
        ticks.insert(plane->noteEvent.Tick);
    EXPECT_EQ(ticks, (std::set<int64_t>{960}));
}

}  // namespace
}  // namespace zv
