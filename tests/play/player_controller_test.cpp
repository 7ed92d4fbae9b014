/*
 * Checks the character's movement in two layers. Jump height, jump phases, note regions and
 * dragging are plain arithmetic, called directly with hand-worked numbers. The Character tests
 * build a short song, step the engine frame by frame and compare the character's state and
 * position with the song player's clock, which sets its z while the song plays. The fixture's link
 * answers for the level around the character: tests set its error windows or its started flag, and
 * the flight test swaps in its own link to supply a curve.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/camera/screen.h"
#include "play/runner_animator.h"
#include "play_fixture.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

// Both samples fit max * (1 - exp(-3 * t * t)): a gap of 0.5 s gives 2 * (1 - exp(-0.75)) = 1.055,
// and 1 s gives 2 * (1 - exp(-3)) = 1.900.
TEST(JumpArithmetic, HeightsGrowWithTheGapButNeverReachTheMaximum) {
    EXPECT_NEAR(JumpHeight(2, 0.5), 2 * (1 - std::exp(-0.75)), 1e-5);
    EXPECT_NEAR(JumpHeight(2, 0.5), 1.06f, 0.01f);
    EXPECT_NEAR(JumpHeight(2, 1.0), 1.90f, 0.01f);
    for (double t = 0.1; t <= 2.0; t += 0.1)
        EXPECT_LT(JumpHeight(2, t), 2.f) << t;
}

// The shares are 40% for the start, 10% for the end and 5% for the transition, taken of the gap or
// of one second's ticks, whichever is smaller. So 4800 ticks count as 960 and give 384, 96 and 48,
// while 101 ticks give 40.4, 10.1 and 5.05 before truncation.
TEST(JumpArithmetic, PhasesAreSharesOfTheGapCappedBySharesOfASecond) {
    struct Case {
        int64_t total;
        double ticksPerSecond;
        JumpPhases expected;
    };
    const Case cases[] = {
        {480, 960, {192, 48, 24}},   // 120 BPM, 480 ticks per quarter: half a second
        {4800, 960, {384, 96, 48}},  // a five-second gap: capped by the second
        {101, 960, {40, 10, 5}},     // truncated to whole ticks
    };
    for (const Case& k : cases) {
        const JumpPhases p = JumpPhaseTicks(k.total, k.ticksPerSecond);
        EXPECT_EQ(p.start, k.expected.start) << k.total;
        EXPECT_EQ(p.end, k.expected.end) << k.total;
        EXPECT_EQ(p.transition, k.expected.transition) << k.total;
    }
}

TEST(JumpArithmetic, TheClockAgainstANoteRegion) {
    // A note from tick 0 to 100, the next one 480 ticks after its end, 960 ticks a second.
    const NoteRegion r{.startTicks = 0, .endTicks = 100, .nextStartTicks = 580, .nextIndex = 5};
    struct Case {
        int64_t tick;
        PlayerState state;
        float progress;
    };
    // The jump starts on the note's end tick itself. With 480 ticks to cross, the phases are 192
    // and 48 ticks long: 192 ticks in is already the middle, but 432 ticks in is still the middle
    // and the end begins one tick later. Progress is measured from the note's end, so it is
    // negative before the note.
    const Case cases[] = {
        {50, PlayerState::Running, 0},
        {100, PlayerState::JumpStart, 0},
        {291, PlayerState::JumpStart, 191.f / 480},
        {292, PlayerState::JumpMiddle, 192.f / 480},
        {532, PlayerState::JumpMiddle, 432.f / 480},  // 480 - 48 into the gap
        {533, PlayerState::JumpEnd, 433.f / 480},
        {-20, PlayerState::JumpMiddle, -120.f / 480},  // before the note: treated as the jump
    };
    for (const Case& k : cases) {
        // The gap's length in seconds is passed apart from the region's ticks, which lets the
        // short-gap check below reuse the same region with 0.07.
        const RegionPhase p = NoteRegionPhase(r, k.tick, 0.5, 960, 0.075f, false);
        EXPECT_EQ(p.state, k.state) << k.tick;
        EXPECT_EQ(p.totalJumpTicks, 480);
        if (k.state != PlayerState::Running) {
            EXPECT_FLOAT_EQ(p.jumpProgress, k.progress) << k.tick;
        }
    }
    // A gap under 0.075 s is run through, and everything is flight while flying.
    EXPECT_EQ(NoteRegionPhase(r, 300, 0.07, 960, 0.075f, false).state, PlayerState::Running);
    // Without the flying flag these two ticks would be a jump and a run, so flight overrides both.
    EXPECT_EQ(NoteRegionPhase(r, 300, 0.5, 960, 0.075f, true).state, PlayerState::Flying);
    EXPECT_EQ(NoteRegionPhase(r, 50, 0.5, 960, 0.075f, true).state, PlayerState::Flying);
}

// The anchor is carried from call to call, so the order of the drags matters. At 0.9 the raw
// offset is 0.4 * 63 = 25.2, clamped to half the extent, 3.5, and the anchor moves to that point.
// Turning back to 0.89 then gives 3.5 - 0.63 = 2.87; with the old anchor it would be 24.57 and
// still stuck at the edge.
TEST(Drag, ReversingPastTheEdgeMovesBackAtOnce) {
    DragAnchor d;  // anchored at the centre, finger at 0.5 of the screen
    d.touchStartMouse = 0.5f;
    const float k = 63, extent = 7;
    EXPECT_NEAR(DragTo(d, 0.52f, k, extent), 0.02f * 63, 1e-4);
    EXPECT_FLOAT_EQ(DragTo(d, 0.9f, k, extent), 3.5f);  // far past the right edge
    const float back = DragTo(d, 0.89f, k, extent);     // the finger turns back a little
    EXPECT_NEAR(back, 3.5f - 0.01f * 63, 1e-4);
    EXPECT_FLOAT_EQ(DragTo(d, 0.0f, k, extent), -3.5f);
    EXPECT_NEAR(DragTo(d, 0.02f, k, extent), -3.5f + 0.02f * 63, 1e-4);
}

class Character : public testing::PlayFixture {};

TEST_F(Character, TwoWrongNotesInsideTheEnterWindowCostOneBlink) {
    // One completion is needed for the error to arm at all; the next test covers the case without
    // it.
    player().numberOfCompletes = 1;
    link.enter = 0.1;
    link.stay = 0.3;
    Build(SongBytes({NoteRun(2, 480, 480, {60})}));
    MeshRenderer* body = character->renderers.begin()->first;
    const MaterialPtr own = body->sharedMaterial;

    character->OnWrongNoteStepped();
    EXPECT_EQ(body->sharedMaterial, character->errorMaterial);
    engine.RunFrames(3);  // 0.05 s later
    character->OnWrongNoteStepped();
    EXPECT_FALSE(character->errorState);  // forgiven: still entering
    // Seven frames, about 0.117 s, have passed since the first wrong note, which is beyond the 0.1
    // s enter window. Had the second note restarted the window, the error would not be armed yet.
    engine.RunFrames(4);
    EXPECT_TRUE(character->errorState);  // the next wrong note would be fatal
    // Frame 25 is about 0.417 s in, past enter plus stay (0.4 s), so the error is over and the
    // body has its own material back.
    engine.RunFrames(18);
    EXPECT_FALSE(character->errorState);
    EXPECT_FALSE(character->errorBlinkRunning());
    EXPECT_EQ(body->sharedMaterial, own);
}

TEST_F(Character, BeforeTheFirstCompletionTheErrorIsNeverArmed) {
    Build(SongBytes({NoteRun(2, 480, 480, {60})}));
    character->OnWrongNoteStepped();
    // Checked after each frame, since a brief arming would slip past a single check at the end.
    for (int i = 0; i < 20; ++i) {
        engine.Step();
        EXPECT_FALSE(character->errorState);
    }
}

TEST_F(Character, RunsWithTheClockAndJumpsTheGaps) {
    // Notes half a second apart, then two only 0.05 s apart.
    LevelController& c =
        Build(SongBytes({{{480, 60, 100}, {960, 64, 100}, {1440, 67, 24}, {1488, 60, 100}}}));
    Start();
    std::vector<PlayerState> seen;
    float highest = 0;
    // The frame limit keeps a song that never stops from hanging the test.
    while (songPlayer.IsPlaying() && engine.time().frameCount < 400) {
        engine.Step();
        // Only changes of state are recorded, so the counts below are entries into a state, not
        // frames spent in it.
        if (seen.empty() || seen.back() != character->state)
            seen.push_back(character->state);
        const float z = character->transform().position().z;
        // Asked again because the step may have ended the song, after which the position need not
        // match the clock.
        if (songPlayer.IsPlaying()) {
            EXPECT_NEAR(z, c.effectiveUnitsPerTick() * float(songPlayer.CurrentTickExact()), 1e-3);
        }
        if (songPlayer.CurrentTick() >= 1440 + 24 && songPlayer.CurrentTick() < 1488) {
            EXPECT_EQ(character->state, PlayerState::Running);  // the short gap is run
        }
        highest = std::max(highest, character->transform().position().y);
    }
    const auto count = [&](PlayerState s) { return std::count(seen.begin(), seen.end(), s); };
    // The two half-second gaps each need a full jump; the short one adds none.
    EXPECT_GE(count(PlayerState::JumpStart), 2);
    EXPECT_GE(count(PlayerState::JumpMiddle), 2);
    EXPECT_GE(count(PlayerState::JumpEnd), 2);
    EXPECT_GT(highest, 0.5f);
    EXPECT_LT(highest, c.tuning.maxHeight);
    EXPECT_EQ(seen.back(), PlayerState::Finished);  // the song ran out: the level was won
    EXPECT_TRUE(anim::kDances[0] == character->animator->state() ||
                anim::kDances[1] == character->animator->state() ||
                anim::kDances[2] == character->animator->state());
}

TEST_F(Character, RunsUpToTheStartAtTheSongsPace) {
    LevelController& c = Build(SongBytes({NoteRun(4, 480, 480, {60})}));
    character->transform().SetPosition(Vec3(0, 0, -10));
    link.started = true;  // Play was pressed; the song waits for the character
    engine.RunFrames(2);
    // The song player has not been started, so there is no clock to follow and the character moves
    // by its own speed instead.
    EXPECT_EQ(character->state, PlayerState::BeforeStart);
    // u x speed x 120 BPM / 60 x 480 ticks: the track's pace in units per second.
    const float pace = c.effectiveUnitsPerTick() * c.MidiPlayerSpeed() * 120.f / 60.f * 480.f;
    EXPECT_NEAR(character->tempoTraversalSpeed, pace, 1e-3);
    const float z0 = character->transform().position().z;
    // Thirty frames at 60 a second are half a second, hence pace * 0.5.
    engine.RunFrames(30);
    EXPECT_NEAR(character->transform().position().z - z0, pace * 0.5f, 1e-2);
}

TEST_F(Character, FliesWithWingsAndLandsOnTheFlightsLastNote) {
    LevelController& c = Build(SongBytes({NoteRun(6, 480, 480, {60, 64})}));
    // The curve maps song ticks to height: it climbs to 20 by tick 1000 and stays level from
    // there.
    AnimationCurve flight({{0, 0}, {1000, 20}, {3000, 20}});
    struct FlightLink : testing::RecordingLink {
        const AnimationCurve* MidAirCurve() const override { return curve; }
        void OnFlightExit() override { ++exits; }
        const AnimationCurve* curve = nullptr;
        int exits = 0;
    };
    FlightLink flying;
    flying.curve = &flight;
    flying.started = true;
    flying.planes = link.planes;
    character->link = &flying;
    MusicLoop air(c, flying);
    // The fixture's loop is disconnected before the second one connects, so that song events reach
    // only the loop that uses the flight link.
    loop->Disconnect();
    air.Connect();
    air.advancePlayers = false;  // the fixture's loop still moves the players
    // The flight ends at the fifth of six notes, which leaves a note to come after the landing.
    c.layout.midAirEndIndex = c.song.filteredNoteEvents[4].Index;

    songPlayer.Play();
    engine.RunFrames(40);
    c.playerMode = PlayerMode::Flying;  // the jetpack was picked up
    engine.RunFrames(2);
    EXPECT_EQ(character->state, PlayerState::Flying);
    ASSERT_NE(character->equipment, nullptr);
    EXPECT_NEAR(character->transform().position().y,
                flight.Evaluate(float(songPlayer.CurrentTickExact())), 0.5f);
    engine.RunUntil([&] { return c.playerMode == PlayerMode::Default; }, 300);
    EXPECT_EQ(flying.exits, 1);
    EXPECT_GE(songPlayer.CurrentTick(), c.song.filteredNoteEvents[4].Tick);
    // The mode returns to default first; the character gets one more frame to leave the flying
    // state and drop its equipment.
    engine.Step();
    EXPECT_NE(character->state, PlayerState::Flying);
    EXPECT_EQ(character->equipment, nullptr);
}

TEST_F(Character, TheAudioOffsetHoldsTheCharacterBack) {
    MusicLoop::audioOffsetMs = 120;
    LevelController& c = Build(SongBytes({NoteRun(8, 480, 480, {60})}));
    Start();
    engine.RunFrames(60);
    // The offset is real time while the position is song time, so it is scaled by the speed: at
    // speed 1.5, 120 ms would hold the character back by 180 ms of song.
    const double heard = songPlayer.PositionMs() - 120 * songPlayer.Speed();
    const float z = character->transform().position().z;
    EXPECT_NEAR(z, c.effectiveUnitsPerTick() * float(c.song.song().TickAt(heard)), 1e-3);
    // Guards against an offset that is ignored: the character must trail the unshifted clock by
    // more than one unit.
    EXPECT_LT(z, c.effectiveUnitsPerTick() * float(songPlayer.CurrentTickExact()) - 1);
}

TEST_F(Character, DraggingSteersAndArrowKeysToo) {
    Screen::Set(1000, 800);
    Build(SongBytes({NoteRun(8, 480, 480, {60})}));
    Start();
    engine.RunFrames(2);
    // The distance for a drag across the whole screen width. The screen is 1000 pixels wide, so
    // the 20-pixel move below is 0.02 of it.
    const float k = character->effectiveSensitivity() * character->extent() * 3;
    engine.input().InjectTouch(0, {500, 100}, TouchPhase::Began);
    engine.Step();
    engine.input().InjectTouch(0, {520, 100}, TouchPhase::Moved);
    engine.Step();
    EXPECT_NEAR(character->transform().position().x, 0.02f * k, 1e-3);
    engine.input().InjectTouch(0, {520, 100}, TouchPhase::Ended);
    engine.Step();
    engine.Step();
    const float held = character->transform().position().x;
    EXPECT_NEAR(held, 0.02f * k, 1e-3);  // released: stays where the finger left it
    engine.input().InjectKey(Key::Left, true);
    engine.RunFrames(6);
    engine.input().InjectKey(Key::Left, false);
    engine.Step();
    EXPECT_LT(character->transform().position().x, held - 1);
}

TEST_F(Character, AFallReleasesTheRagdollAndTheReviveReassemblesIt) {
    Build(SongBytes({NoteRun(8, 480, 480, {60})}));
    engine.RunFrames(2);  // the idle pose is recorded
    ASSERT_FALSE(character->bodies.empty());
    ASSERT_FALSE(character->initialPositions.empty());
    // Clearing this flag is what makes the character fall; the physics bodies and the animator
    // follow from it.
    character->isKinematic = false;
    engine.RunFrames(30);
    EXPECT_EQ(character->state, PlayerState::Dying);
    EXPECT_FALSE(character->bodies.front()->isKinematic());
    EXPECT_FALSE(character->animator->enabled());

    character->resurrecting = true;
    engine.Step();
    EXPECT_EQ(character->state, PlayerState::Resurrecting);
    EXPECT_TRUE(character->isKinematic);
    EXPECT_TRUE(character->bodies.front()->isKinematic());
    // The test raises the flag, but the character clears it itself once the parts are back in
    // place.
    ASSERT_TRUE(engine.RunUntil([&] { return !character->resurrecting; }, 70));
    // Local positions are compared, so the result does not depend on where the body came to rest.
    for (Collider* part : character->colliders)
        EXPECT_NEAR(
            glm::distance(part->transform().localPosition, character->initialPositions[part]), 0,
            1e-4);
    engine.Step();
    EXPECT_EQ(character->state, PlayerState::Idle);
    EXPECT_TRUE(character->animator->enabled());
}

}  // namespace
}  // namespace zv
