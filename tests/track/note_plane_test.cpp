/*
 * Checks how the tile types judge a landing, react to it and survive being reused from a pool. The
 * PlaneTest fixture supplies the engine, templates, tuning and a test level; Show puts a plane on
 * the track, the test moves level.character, and OnReadNote or a collision or click handler makes
 * the plane judge it. Effects are read back from what the level recorded: streamed notes, haptic
 * pulses, losses, wins and wrong steps. Those records build up during a test, so later
 * expectations count earlier actions too. Pooled planes initialise during engine.Step, and tests
 * call Initialize directly to stand for the next note.
 */
#include "track/note_plane.h"

#include <gtest/gtest.h>

#include "plane_fixture.h"
#include "platform/engine/particles.h"
#include "platform/physics/physics.h"
#include "platform/ui/graphic.h"
#include "track/note_plane_kinds.h"
#include "track/option_gates.h"

namespace zv {
namespace {

using testing::NoteAt;
using testing::PlaneTest;

// The first flag is success and the second marks a perfect landing, so a good landing sets only
// the first.
NoteReadCallback Perfect{true, true}, Good{true, false}, Miss{false, false};

// The character's lateral offset from a plane at x = 0 and what each plane makes of it.
struct WidthCase {
    float x;
    NoteReadCallback single, triple;
};

// On both planes perfect ends just before 1, so an offset of exactly 1 is only good. They differ
// at the outer edge alone: 2 itself is still caught by the triple plane, and 2.01 by neither.
TEST_F(PlaneTest, LandingWidthsOfTheSingleAndTriplePlanes) {
    const WidthCase cases[] = {
        {0.f, Perfect, Perfect},
        {0.99f, Perfect, Perfect},
        {-1.f, Good, Good},
        {1.99f, Good, Good},
        {2.f, Miss, Good},  // exactly goodWidth: a miss on the single
                            // plane, good on the triple
        {-2.f, Miss, Good},
        {2.01f, Miss, Miss},
    };
    auto& single = Show<SingleNotePlane>(templates.singleNote, NoteAt(1));
    auto& triple = Show<TripleNotePlane>(templates.tripleNote, NoteAt(2));
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.x);
        level.character.x = c.x;
        EXPECT_EQ(single.OnReadNote(), c.single);
        EXPECT_EQ(triple.OnReadNote(), c.triple);
    }
}

// The shift is 16 keys, down for a miss on the left and up for one on the right. The results are
// held to the MIDI key range 0 to 127: 5 + 16 = 21 fits, while 5 - 16 = -11 and 120 + 16 = 136 do
// not.
TEST_F(PlaneTest, AMissSoundsTheNoteDetunedTowardTheSideOfTheMissWithinTheKeyboard) {
    auto& low = Show<SingleNotePlane>(templates.singleNote, NoteAt(1, 5));
    level.character.x = -3;
    low.OnReadNote();
    level.character.x = 3;
    low.OnReadNote();
    auto& high = Show<SingleNotePlane>(templates.singleNote, NoteAt(2, 120));
    high.OnReadNote();
    ASSERT_EQ(level.streamed.size(), 3u);
    EXPECT_EQ(level.streamed[0].Value, 0);  // 5 - 16, clamped
    EXPECT_EQ(level.streamed[1].Value, 21);
    EXPECT_EQ(level.streamed[2].Value, 127);  // 120 + 16, clamped
    // Only the key is changed; the sounded note keeps the Index of the note that was missed.
    EXPECT_EQ(level.streamed[2].Index, 2);
}

TEST_F(PlaneTest, NoteOffsetIsTheSideOnlyBeyondTheGoodWidth) {
    // The plane stands at x = 1, so its good width of 2 covers -1 to 3. The offset is measured
    // from the plane, not from the centre of the track, which is why 3 still gives 0 and -1.01
    // already gives -1.
    auto& plane = Show<SingleNotePlane>(templates.singleNote, NoteAt(1), Vec3(1, 0, 0));
    for (auto [x, offset] : {std::pair{1.f, 0}, {3.f, 0}, {3.01f, 1}, {-1.01f, -1}, {-0.5f, 0}}) {
        level.character.x = x;
        plane.UpdateNoteOffset();
        EXPECT_EQ(plane.noteOffset, offset) << x;
    }
}

TEST_F(PlaneTest, MultiShapeWidthsFollowTheShapesCatchSize) {
    auto& plane = Show<MultiNotePlane>(templates.multiNote, NoteAt(1));
    // Keep only the widest shape, so that the next note is sure to get it.
    NoteShape* bar = nullptr;
    for (NoteShape* s : plane.shapes)
        if (s->playableSize == 2)
            bar = s;
    ASSERT_NE(bar, nullptr);
    // The list has to be narrowed before Initialize, which picks the shape for the note from it
    // and takes the widths from the shape picked.
    plane.shapes = {bar};
    plane.Initialize();
    EXPECT_EQ(plane.current(), bar);
    EXPECT_FLOAT_EQ(plane.perfectWidth, 0.6f);
    EXPECT_FLOAT_EQ(plane.goodWidth, 2.f);
    // Both limits are exclusive: 0.6 is no longer perfect and 2 is no longer good.
    for (auto [x, expected] :
         {std::pair{0.59f, Perfect}, {0.6f, Good}, {-1.99f, Good}, {2.f, Miss}}) {
        level.character.x = x;
        EXPECT_EQ(plane.OnReadNote(), expected) << x;
    }
}

TEST_F(PlaneTest, HapticPulsesAreAtMostOneATenthOfASecond) {
    // Two planes are used because the limit covers them together: the pulse from a also holds back
    // the one from b.
    auto& a = Show<SingleNotePlane>(templates.singleNote, NoteAt(1));
    auto& b = Show<SingleNotePlane>(templates.singleNote, NoteAt(2));
    a.OnReadNote();
    engine.Step();  // 0.05 s later
    b.OnReadNote();
    EXPECT_EQ(level.pulses, std::vector{os::HapticPreset::HeavyImpact});
    engine.Step();
    engine.Step();  // 0.15 s after the first
    // An offset of 1.5 is a good landing, which gives the soft pulse instead of the heavy one of a
    // perfect landing.
    level.character.x = 1.5f;
    b.OnReadNote();
    EXPECT_EQ(level.pulses,
              (std::vector{os::HapticPreset::HeavyImpact, os::HapticPreset::SoftImpact}));
}

TEST_F(PlaneTest, AReusedPlaneShowsOnlyItsNewNotesCollectibles) {
    ObjectPool& pool = templates.PoolOf(templates.singleNote, "test");
    GameObject& o = pool.Spawn(Vec3(0, 0, 10));
    auto* plane = o.GetComponent<SingleNotePlane>();
    // A plane gets its note and collectibles between Spawn and the Step that initialises it, the
    // same order the streamer follows.
    plane->noteEvent = NoteAt(1);
    plane->numberOfDiamonds = 1;
    plane->star = true;
    engine.Step();
    ASSERT_EQ(plane->diamondObjects.size(), 1u);
    GameObject* first = plane->diamondObjects[0].object;
    EXPECT_EQ(first->transform().position(), Vec3(0, NotePlane::kCollectibleHeight, 10));
    EXPECT_EQ(ActiveIn(diamonds), 1u);
    EXPECT_EQ(ActiveIn(stars), 1u);

    // Its diamond is collected and placed again by another plane before this plane leaves.
    diamonds.Return(*first);
    auto& other = Show<SingleNotePlane>(templates.singleNote, [] {
        auto n = NoteAt(7);
        return n;
    }());
    other.numberOfDiamonds = 1;
    // Show has already initialised the plane without a diamond, so a second Initialize is needed
    // to fetch the one just asked for.
    other.Initialize();
    ASSERT_EQ(other.diamondObjects[0].object, first);  // the pool handed the same object on

    pool.Return(o);  // leaves: takes back its star, not the other plane's diamond
    EXPECT_EQ(ActiveIn(diamonds), 1u);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(ActiveIn(stars), 0u);

    // Reused for a later note without collectibles.
    GameObject& again = pool.Spawn(Vec3(0, 0, 30));
    // The checks below go through the old plane pointer, so they mean something only if the pool
    // gave back this very object.
    ASSERT_EQ(&again, &o);
    plane->noteEvent = NoteAt(9);
    plane->numberOfDiamonds = 0;
    plane->star = false;
    engine.Step();
    EXPECT_TRUE(plane->diamondObjects.empty());
    EXPECT_EQ(plane->starCollectible.object, nullptr);
    EXPECT_EQ(ActiveIn(stars), 0u);
    // Initialising also renames the object after its note's Index, which shows that the step
    // worked on note 9 and not on the earlier one.
    EXPECT_EQ(o.name, "9");
}

TEST_F(PlaneTest, AReusedPlaneIsInitialisedAfterTheFramesUpdatesNotWhenShown) {
    ObjectPool& pool = templates.PoolOf(templates.singleNote, "test");
    GameObject& fresh = pool.Spawn(Vec3(0));
    auto& plane = *fresh.GetComponent<SingleNotePlane>();
    EXPECT_FALSE(plane.mr->visible);  // a new tile is not drawn before it is sized
    plane.noteEvent = NoteAt(1);
    plane.length = 2;
    plane.zOffset = 1;
    engine.Step();
    EXPECT_TRUE(plane.mr->visible);
    pool.Return(plane.gameObject());
    pool.Spawn(Vec3(0));
    // Spawning a reused plane only marks it for initialisation. Doing the work at once would size
    // the tile from the fields of its previous note, because the new ones are written after Spawn
    // returns.
    EXPECT_TRUE(plane.initializePending());
    plane.length = 5;  // what the streamer sets after taking it
    // Still the old length, 2, until the step has run.
    EXPECT_FLOAT_EQ(plane.mr->transform().localScale.z, 2);
    engine.Step();
    EXPECT_FLOAT_EQ(plane.mr->transform().localScale.z, 5);
    EXPECT_EQ(plane.mr->transform().localPosition, Vec3(0, -0.07f, 1));  // zOffset kept from before
}

TEST_F(PlaneTest, PerfectLandingFlashesThenFadesTheTile) {
    auto& plane = Show<SingleNotePlane>(templates.singleNote, NoteAt(1, 90));
    // A copy, since the landing below overwrites the material's colour and the faded colour is
    // worked out from the original.
    Color note = plane.material->color;
    EXPECT_EQ(note, level.GetNoteColor(NoteAt(1, 90)));
    plane.OnReadNote();
    EXPECT_EQ(plane.material->color, level.assets.perfectColor);
    EXPECT_GT(level.assets.notesPs->particleCount(), 2u);
    // Ten steps of 0.05 s, half a second, which is enough for the fade to reach its final colour.
    for (int i = 0; i < 10; ++i)
        engine.Step();
    Color faded = NotePlane::FadedColor(note);
    EXPECT_NEAR(plane.material->color.r, faded.r, 1e-4);
    EXPECT_NEAR(plane.material->color.b, faded.b, 1e-4);
    // The next note gets its colour back.
    plane.noteEvent = NoteAt(2, 30);
    // Without this reset a reused tile would keep the faded colour of the note before.
    plane.Initialize();
    EXPECT_EQ(plane.material->color, level.GetNoteColor(NoteAt(2, 30)));
}

TEST_F(PlaneTest, PianoTileTapIsPerfectWithin80Milliseconds) {
    // The note is due at 1000 ms. The window is exclusive on both sides: 79 ms early or late is
    // perfect, 80 ms is not. An imperfect tap still counts as a success, recorded as false.
    auto note = NoteAt(1, 60, 1000);
    for (auto [ms, perfect] :
         {std::pair{1079.f, true}, {1080.f, false}, {921.f, true}, {920.f, false}}) {
        // Each timing gets a tile that has not been tapped, because a tile takes only one tap. The
        // tile goes back to its pool at the end of the round.
        auto& tile = Show<PianoTilesNotePlane>(templates.pianoTiles, note);
        level.songMs = ms;
        tile.HandlePointerClick(Vec3(0, 0, 1));
        tile.HandlePointerClick(Vec3(0, 0, 1));  // a second tap on a clicked tile does nothing
        ASSERT_EQ(level.successes.size(), 1u) << ms;
        EXPECT_EQ(level.successes[0], perfect) << ms;
        level.successes.clear();
        tile.origin->Return(tile.gameObject());
    }
}

TEST_F(PlaneTest, AnUntappedPianoTileLosesTheLevelFiveUnitsPastItsEnd) {
    // The tile watches for being passed only in this mode; the next test covers the level without
    // it.
    level.pianoTiles = true;
    auto& tile = Show<PianoTilesNotePlane>(templates.pianoTiles, NoteAt(4, 70), Vec3(0, 0, 10), 2);
    float end = tile.mr->worldBounds().max().z;
    EXPECT_NEAR(end, 12, 1e-4);
    // Running over the tile does not play it; only a tap does.
    EXPECT_FALSE(tile.OnReadNote().success);
    // The tile starts at z = 10 and is 2 long, so it ends at 12 and the limit is 17. Standing
    // exactly there is not yet a loss, but 17.01 is.
    level.character.z = end + 5;
    engine.Step();
    EXPECT_EQ(level.losses, 0);
    level.character.z = end + 5.01f;
    engine.Step();
    // The second step checks that a tile which has erred does not lose the level again.
    engine.Step();
    EXPECT_EQ(level.losses, 1);
    EXPECT_TRUE(tile.errored);
    EXPECT_EQ(tile.mr->sharedMaterial, level.assets.paneErrorMaterial);
    ASSERT_EQ(level.streamed.size(), 1u);
    // 70 + 16: the wrong note is detuned by the same 16 keys as a missed landing.
    EXPECT_EQ(level.streamed[0].Value, 86);
    EXPECT_EQ(level.activeRegions, std::vector<int32_t>{4});
    EXPECT_EQ(level.pulses, std::vector{os::HapticPreset::Failure});
    // A tile that erred cannot be tapped; the next note resets it.
    tile.HandlePointerClick(Vec3(0, 0, 11));
    EXPECT_TRUE(level.successes.empty());
    // Initialising clears the error and puts the tile's own material back, so a reused tile does
    // not start out red or blocked.
    tile.Initialize();
    EXPECT_FALSE(tile.errored);
    EXPECT_EQ(tile.mr->sharedMaterial, tile.material);
}

TEST_F(PlaneTest, PianoTilesDoNotErrWhileTheSongIsPausedOrOutsideTheMode) {
    auto& tile = Show<PianoTilesNotePlane>(templates.pianoTiles, NoteAt(4), Vec3(0), 1);
    // Far beyond the limit, which is 6 for a tile that ends at z = 1, so only the two conditions
    // below can prevent the error.
    level.character.z = 100;
    engine.Step();  // not a piano-tiles level
    // With the mode switched on, the paused song is the one thing left that holds the error back.
    level.pianoTiles = true;
    level.playing = false;
    engine.Step();
    EXPECT_EQ(level.losses, 0);
    EXPECT_FALSE(tile.errored);
}

TEST_F(PlaneTest, AShortPianoTileGetsALongerTapBox) {
    auto& shortTile = Show<PianoTilesNotePlane>(templates.pianoTiles, NoteAt(1), Vec3(0), 1.5f);
    EXPECT_NEAR(shortTile.tapBox->size.x, 1.1f, 1e-6);
    // The box is measured against the tile's own length: 3 / 1.501 is about 2, so a tile 1.5 long
    // can be tapped over about 3 units.
    EXPECT_NEAR(shortTile.tapBox->size.z, 3 / 1.501f, 1e-5);
    shortTile.length = 4;
    // The same tile, now 4 long, must lose the enlarged box; otherwise reuse would leave it
    // oversized.
    shortTile.Initialize();
    EXPECT_EQ(shortTile.tapBox->size, Vec3(1));
}

TEST_F(PlaneTest, TheDoublePlanesCentreLineChoosesTheRightOperation) {
    Operation sub{OperationType::Subtract, 5}, mul{OperationType::Multiply, 1.5f};
    // The pairs are shared static state, matched to gates by order: note 3 is the first option
    // note, so its gate shows the first pair, subtract on the left and multiply on the right.
    MathOperation::operations = {{sub, mul}};
    LevelSong song;
    song.optionNoteEvents = {NoteAt(3)};
    level.SetSong(&song);
    auto& gate = Show<DoubleNotePlane>(templates.doubleNote, NoteAt(3));
    EXPECT_EQ(gate.left.amount->text, "5");
    EXPECT_EQ(gate.right.amount->text, "1.5");
    EXPECT_EQ(gate.left.icon->sprite, "op_subtract");
    EXPECT_EQ(gate.left.board->sharedMaterial->color, level.assets.negativeOperationColor);
    EXPECT_EQ(gate.right.board->sharedMaterial->color, level.assets.positiveOperationColor);
    // s is the width of one half. Each half starts gutterY / 2 from the centre line, so the right
    // one has its middle at gutterY / 2 + s / 2.
    float s = tuning.width + tuning.playableWidth / 2 - tuning.gutterY / 2;
    EXPECT_NEAR(gate.right.mesh->transform().localPosition.x, s / 2 + tuning.gutterY / 2, 1e-6);

    // The centre line itself belongs to the right half; the slightest step to the left, -0.01,
    // chooses the left one.
    level.character.x = 0;
    EXPECT_EQ(gate.OnReadNote(), Perfect);
    ASSERT_EQ(level.chosen.size(), 1u);
    EXPECT_EQ(level.chosen[0].type, OperationType::Multiply);
    // The sign of the chosen side disappears while the other one stays.
    EXPECT_FALSE(gate.right.sign->activeSelf());
    EXPECT_TRUE(gate.left.sign->activeSelf());
    level.character.x = -0.01f;
    gate.OnReadNote();
    EXPECT_EQ(level.chosen[1].type, OperationType::Subtract);
    // The level must let go of the song before it goes out of scope, and the static pairs are
    // reset so that later tests do not see them.
    level.SetSong(nullptr);
    MathOperation::Reset();
}

TEST_F(PlaneTest, AFatalMissOnTheTriplePlaneChainsTheOppositeForearm) {
    GameObject& arm = engine.CreateObject("forearm.L");
    auto& body = arm.AddComponent<Rigidbody>();
    // The level looks bones up by name, so the forearm must be registered before the read that
    // needs it.
    level.bones[TripleNotePlane::kLeftForearm] = &body;
    auto& plane = Show<TripleNotePlane>(templates.tripleNote, NoteAt(1));
    // 2.5 is beyond the good width of 2 on the right, so the right pane is hit and the left
    // forearm is caught.
    level.character.x = 2.5f;
    plane.OnReadNote();
    EXPECT_TRUE(level.failJoints.empty());  // an ordinary miss only blinks (the play loop's call)
    level.cat = true;
    // The error window alone is not enough: cat mode blocks the joint until it is switched off,
    // and then the same read creates it.
    level.errorState = true;
    plane.OnReadNote();
    EXPECT_TRUE(level.failJoints.empty());  // never in cat mode
    level.cat = false;
    plane.OnReadNote();
    ASSERT_EQ(level.failJoints.size(), 1u);
    GameObject* j = level.failJoints[0];
    // The joint hangs from the pane and holds the arm's body, and it sits 0.01 outside the pane's
    // outer face, at the edge where the pane begins.
    EXPECT_EQ(j->transform().parent(), &plane.rightPane->transform());
    EXPECT_EQ(j->GetComponent<Joint>()->connectedBody(), &body);
    Bounds pane = plane.rightPane->worldBounds();
    EXPECT_NEAR(j->transform().position().x, pane.max().x + 0.01f, 1e-4);
    EXPECT_NEAR(j->transform().position().z, pane.min().z, 1e-4);
}

TEST_F(PlaneTest, ABodyHittingAPaneShattersIt) {
    auto& plane = Show<TripleNotePlane>(templates.tripleNote, NoteAt(1));
    GameObject& pane = plane.leftPane->gameObject();
    // The handler is called directly, so the test needs no physics step to bring a body against
    // the pane.
    plane.HandleSideCollisionEnter(pane);
    EXPECT_FALSE(pane.activeSelf());
    // The shards are found below the plane's own object and told from its other meshes by two
    // things together, the shard mesh and the error material.
    auto pieces = plane.gameObject().GetComponentsInChildren<MeshRenderer>();
    int shards = 0;
    for (MeshRenderer* m : pieces)
        shards +=
            m->mesh == plane_meshes::Shard() && m->sharedMaterial == level.assets.paneErrorMaterial;
    EXPECT_EQ(shards, 6);
    plane.HandleSideCollisionEnter(pane);  // already gone
    plane.Initialize();                    // the next note brings the pane back
    EXPECT_TRUE(pane.activeSelf());
}

// A zig-zag note is judged once: by its read, or by the wall when the runner reaches the note
// on the wall's side or hits the wall first; a hit in the error window loses.
TEST_F(PlaneTest, TheZigZagWallJudgesItsNoteOnceAndKillsInTheErrorWindow) {
    // The third flag says the note has been judged already. It is neither a success nor a second
    // miss.
    const NoteReadCallback judged{false, false, true};
    auto& plane = Show<WallNotePlane>(templates.wallNote, NoteAt(1), Vec3(-3, 0, 0), 8);
    // The wall stands opposite the note: the tile is at x = -3, so the wall is at 3. For the later
    // tiles at 3 the sides are swapped.
    EXPECT_NEAR(plane.wall->transform().position().x, 3, 1e-5);
    EXPECT_FLOAT_EQ(plane.wall->transform().localScale.z, 3);
    EXPECT_FLOAT_EQ(plane.mr->transform().localScale.z, 13);
    level.character.x = -3;
    EXPECT_EQ(plane.OnReadNote(), Good);  // judged on the character's own x
    EXPECT_EQ(plane.OnReadNote(), judged);
    // The read has already settled this note, so running into the wall afterwards must not add a
    // wrong step.
    plane.HandleCollisionEnter(plane.wall->gameObject());
    EXPECT_EQ(level.wrongSteps, 0);

    // Reaching the note with the body over the wall's side is the wall's miss.
    auto& near = Show<WallNotePlane>(templates.wallNote, NoteAt(2), Vec3(-3, 0, 0), 8);
    // 0.2 is only just right of the centre, but that is the side of the wall. The read then
    // reports a judged note, and the miss shows up as a wrong step and a red wall.
    level.character.x = 0.2f;
    EXPECT_EQ(near.OnReadNote(), judged);
    EXPECT_EQ(level.wrongSteps, 1);
    EXPECT_EQ(near.wall->sharedMaterial->color, Color(1, 0, 0, 1));
    near.HandleCollisionEnter(near.wall->gameObject());
    EXPECT_EQ(level.wrongSteps, 1);

    // A hit before the read judges the note; in the error window it loses.
    auto& hit = Show<WallNotePlane>(templates.wallNote, NoteAt(3), Vec3(3, 0, 0), 8);
    level.character.x = 1.f;
    hit.HandleCollisionEnter(hit.wall->gameObject());
    EXPECT_EQ(level.wrongSteps, 2);
    EXPECT_EQ(hit.OnReadNote(), judged);
    auto& fatal = Show<WallNotePlane>(templates.wallNote, NoteAt(4), Vec3(3, 0, 0), 8);
    // In the error window the hit becomes a loss instead of a wrong step, so wrongSteps stays at 2
    // below.
    level.errorState = true;
    fatal.HandleCollisionEnter(fatal.wall->gameObject());
    EXPECT_EQ(level.losses, 1);
    EXPECT_EQ(level.wrongSteps, 2);
}

TEST_F(PlaneTest, FinalStageTileSoundsOnceAndItsSidesWin) {
    auto& tile = Show<FinalStagePlane>(templates.finalStage, NoteAt(1));
    float w = tuning.width - tuning.gutterY / 2;
    // H is half of the playable width plus three tiles of width w. The filler gets what is left of
    // that half beyond the middle tile's own half, w / 2.
    float H = (tuning.playableWidth + 3 * w) / 2;
    EXPECT_NEAR(tile.leftFiller->transform().localScale.x, H - w / 2, 1e-5);
    Collider& any = *tile.tileCollider;
    tile.HandleColorfulNoteTriggerEnter(any);
    EXPECT_EQ(level.streamed.size(), 1u);
    // Sounding the note switches off the side collider together with the tile's own, so the runner
    // cannot set off the same tile a second time.
    EXPECT_FALSE(tile.tileCollider->enabled());
    EXPECT_FALSE(tile.leftCollider->enabled());
    tile.HandleEmptyNoteTriggerEnter(any);
    EXPECT_EQ(level.wins, 1);
    // The test sets this flag by hand; once the level has ended, touching the empty side must not
    // win it again.
    level.ended = true;
    tile.HandleEmptyNoteTriggerEnter(any);
    EXPECT_EQ(level.wins, 1);
}

TEST_F(PlaneTest, MidAirPlanesOnTheRampsShowNothing) {
    auto note = NoteAt(1);
    // 10 below the flight height is the lowest point that still counts as cruising; the second
    // plane, half a unit lower, counts as part of a ramp.
    auto& cruising = Show<MidAirPlane>(templates.midAir, note, Vec3(3, tuning.flyHeight - 10, 50));
    cruising.numberOfDiamonds = 1;
    cruising.Initialize();
    EXPECT_TRUE(cruising.mr->gameObject().activeSelf());
    // The plane stands at x = 3, but its visible mesh is centred on the track.
    EXPECT_NEAR(cruising.mr->transform().position().x, 0, 1e-5);
    EXPECT_EQ(cruising.diamondObjects.size(), 1u);
    EXPECT_NEAR(cruising.material->color.a, 0.5f, 1e-6);
    auto& ramp =
        Show<MidAirPlane>(templates.midAir, NoteAt(2), Vec3(-3, tuning.flyHeight - 10.5f, 60));
    ramp.numberOfDiamonds = 1;
    ramp.Initialize();
    EXPECT_FALSE(ramp.mr->gameObject().activeSelf());
    // The diamond was asked for in the same way as above, but a plane on the ramp does not fetch
    // one.
    EXPECT_TRUE(ramp.diamondObjects.empty());
    // The character was not moved to the plane: a read in the air counts as perfect without it.
    EXPECT_EQ(cruising.OnReadNote(), Perfect);
}

TEST_F(PlaneTest, VerticalPlanesJudgeHeightAndCarryCollectiblesToTheRight) {
    auto& plane = Show<VerticalCubePlane>(templates.verticalCube, NoteAt(1), Vec3(-1, 4, 0));
    plane.star = true;
    plane.Initialize();
    // The plane is at x = -1 and the star one unit to its right, at the plane's own height.
    EXPECT_EQ(plane.starCollectible.object->transform().position(), Vec3(0, 4, 0));
    // Height replaces the sideways offset here: 5.9 is 1.9 above the plane and perfect, while 6 is
    // exactly 2 above and a miss. x matches the plane in both reads.
    level.character = Vec3(-1, 5.9f, 0);
    EXPECT_EQ(plane.OnReadNote(), Perfect);
    level.character.y = 6;
    EXPECT_EQ(plane.OnReadNote(), Miss);
    EXPECT_EQ(level.streamed.size(), 2u);  // the miss sounds twice
    EXPECT_EQ(plane.material->color, Color(1, 0, 0, 1));
}

TEST_F(PlaneTest, AFatalMissOnATrainThrowsTheCharacterForward) {
    GameObject& runner = engine.CreateObject("Runner");
    auto& body = runner.AddComponent<Rigidbody>();
    // With gravity off, the velocity measured at the end comes from the throw alone.
    body.SetUseGravity(false);
    // This level hands the plane a real body to push.
    struct Thrown : testing::TestLevel {
        using TestLevel::TestLevel;
        Rigidbody* body = nullptr;
        Rigidbody* CharacterBody() override { return body; }
    };
    auto& plane = Show<TrainNotePlane>(templates.trainNote, NoteAt(1));
    level.character.x = 1.5f;
    EXPECT_EQ(plane.OnReadNote(), Good);
    level.character.x = 2.5f;
    EXPECT_EQ(plane.OnReadNote(), Miss);
    // Only the miss sounds a note; the good landing adds nothing.
    EXPECT_EQ(level.streamed.size(), 1u);
    Thrown thrown(tuning);
    thrown.assets = level.assets;
    thrown.body = &body;
    thrown.errorState = true;
    thrown.character.x = -2.5f;
    plane.context = &thrown;
    EXPECT_EQ(plane.OnReadNote(), Miss);
    // The push shows up in the velocity only after a step.
    engine.Step();
    EXPECT_NEAR(body.velocity().z, thrown.effectiveUnitsPerTick() * 500, 1e-3);
    // The second level is local to this test while the plane lives on in the pool, so the plane
    // must be pointed back before that level is gone.
    plane.context = &level;
}

TEST_F(PlaneTest, StartPlaneGrowsAndRisesIntoPlace) {
    auto& plane = Show<StartPlane>(templates.start, NoteAt(0), Vec3(0), 10);
    // Nothing is visible at first: the plane starts at scale zero and grows while the engine
    // steps.
    EXPECT_EQ(plane.mr->transform().localScale, Vec3(0));
    // 30 steps of 0.05 s are 1.5 s, by which time the growth and the rise are finished.
    for (int i = 0; i < 30; ++i)
        engine.Step();
    EXPECT_EQ(plane.mr->transform().localScale, Vec3(2 * tuning.playableWidth, 3, 10));
    EXPECT_NEAR(plane.mr->transform().localPosition.y, -0.1f, 1e-5);
    // The texture repeats along the plane by its length of 10, with a negative sign, so one repeat
    // covers one unit.
    EXPECT_EQ(plane.material->textureScale, Vec2(2, -10));
}

}  // namespace
}  // namespace zv
