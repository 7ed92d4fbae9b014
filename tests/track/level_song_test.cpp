/*
 * Loads small songs built in memory and checks what LevelSong derives from them: the notes kept
 * after filtering and simplifying, tempo, tick times, scale, track ranges and tile lengths. Bytes
 * come from SongBytes for plain notes, or from SongWriter when a test needs tempo, program or text
 * events, and LoadInto passes them to the song with an optional list of active tracks. Loading
 * fills filteredNoteEvents, and simplifiedNoteEvents is the thinner list made from it. Tests that
 * measure units or tile lengths also call SetScale after loading, with a tuning that outlives the
 * song.
 */
#include "track/level_song.h"

#include <gtest/gtest.h>

#include "platform/midi/writer.h"
#include "song_fixture.h"

namespace zv {
namespace {

using testing::LoadInto;
using testing::Note;
using testing::SongBytes;

// Reduces events to their key numbers, so that one comparison checks which notes were kept and in
// what order.
std::vector<int> Keys(const std::vector<midi::NoteEvent>& events) {
    std::vector<int> out;
    for (const auto& e : events)
        out.push_back(e.Value);
    return out;
}

TEST(LevelSong, ChordsKeepTheirHighestNoteAndEqualNotesKeepTheFirst) {
    LevelSong song;
    // A three-note chord, then two equal notes on two tracks at one instant.
    LoadInto(song, SongBytes({{{0, 60}, {0, 67}, {0, 64}, {480, 62}}, {{480, 62, 100, 90}}}),
             {0, 1});
    // Filtering keeps both tracks whole, 4 + 1 notes. Thinning shows only in the simplified list:
    // 60, 67 and 64 at tick 0 become 67, and the two 62s at tick 480 become one.
    ASSERT_EQ(song.filteredNoteEvents.size(), 5u);
    EXPECT_EQ(Keys(song.simplifiedNoteEvents), (std::vector<int>{67, 62}));
    // The equal note of track 0 came first in the player's order.
    EXPECT_EQ(song.simplifiedNoteEvents[1].Track, 0);
}

TEST(LevelSong, NotesAHundredthOfAMillisecondApartAreBothKept) {
    LevelSong song;
    LoadInto(song, SongBytes({{{0, 60}, {1, 50}, {2, 55}, {3, 70}}}));
    // At 120 BPM and 480 ticks per beat a tick lasts about 1.04 ms, so neighbouring ticks cannot
    // come this close together. The times are therefore written in by hand after loading.
    ASSERT_EQ(song.filteredNoteEvents.size(), 4u);
    // Real times as a dense song would give them.
    song.filteredNoteEvents[0].RealTime = 1000.f;
    song.filteredNoteEvents[1].RealTime = 1000.005f;  // with the first: a chord
    song.filteredNoteEvents[2].RealTime = 1000.02f;   // 0.015 after the kept one
    song.filteredNoteEvents[3].RealTime = 1000.03f;   // 0.01 after the last kept one
    // The edited notes are copied out, so the call below does not read its input from a member of
    // the song it is working on.
    const std::vector<midi::NoteEvent> events = song.filteredNoteEvents;
    song.PrepareEventAndChannelData({0}, events);
    // 50 goes because it shares a chord with the higher 60. 55 stays although it is lower than 60,
    // since 0.02 ms after the first note makes it a separate instant.
    EXPECT_EQ(Keys(song.simplifiedNoteEvents), (std::vector<int>{60, 55, 70}));
}

TEST(LevelSong, OnlyRealNoteOnsOfActiveTracksArePlayable) {
    struct Case {
        uint8_t command;
        int velocity, length;
        bool valid;
    } cases[] = {
        {midi::kNoteOn, 100, 10, true},         {midi::kNoteOn, 0, 10, false},
        {midi::kNoteOn, 100, 0, false},         {midi::kNoteOff, 100, 10, false},
        {midi::kControlChange, 100, 10, false},
    };
    for (const Case& c : cases) {
        midi::NoteEvent e;
        e.Command = c.command;
        e.Velocity = c.velocity;
        e.Length = c.length;
        EXPECT_EQ(LevelSong::IsValidNoteOnEvent(e), c.valid)
            << int(c.command) << " " << c.velocity << " " << c.length;
    }

    // Track 0 holds one playable note and two that are dropped, 61 for its zero velocity and 62
    // for its zero length. Key 70 on track 1 is a good note, but its track is not in the active
    // list {0, 2}.
    midi::SongWriter w;
    w.AddTrack()
        .Tempo(0, 120)
        .Note(0, 0, 60, 100, 240)
        .NoteOn(480, 0, 61, 0)
        .Note(960, 0, 62, 100, 0);
    w.AddTrack().Note(100, 1, 70, 100, 240);
    w.AddTrack().Note(200, 2, 72, 100, 240);
    LevelSong song;
    LoadInto(song, w.Bytes(), {0, 2});
    EXPECT_EQ(Keys(song.filteredNoteEvents), (std::vector<int>{60, 72}));
}

// The plain mean of 100 and 150 would be 125; 107 lies much nearer the slower one, and swapping
// the order changes nothing. A MIDI file stores tempo as whole microseconds per beat: 119 BPM is
// 504201.68, kept as 504202, which reads back just under 119 and truncates to 118. 120 BPM is
// exactly 500000 and survives.
TEST(LevelSong, AverageTempoLeansTowardTheSlowestAndTruncates) {
    struct Case {
        std::vector<double> bpms;
        int expected;
    } cases[] = {{{100, 150}, 107}, {{150, 100}, 107}, {{119}, 118}, {{120}, 120}};
    for (const Case& c : cases) {
        midi::SongWriter w;
        auto& t = w.AddTrack();
        for (size_t i = 0; i < c.bpms.size(); ++i)
            t.Tempo(int64_t(i) * 960, c.bpms[i]);
        t.Note(0, 0, 60, 100, 100);
        LevelSong song;
        LoadInto(song, w.Bytes());
        EXPECT_EQ(song.averageTempo, c.expected) << c.bpms.size();
    }
}

// Units per tick follow the duration of a tick and the speed. At 120 BPM and 480 ticks a tick is
// 1/960 s, so 0.015 units per tick is 14.4 units per second. Half the tempo doubles the value,
// twice the resolution halves it, and the longest node in ticks moves the other way: 0.03 * 50 =
// 0.0075 * 200 = 1.5.
TEST(LevelSong, ScaleFactorsKeepTheLongestTileAtOneAndAHalfUnits) {
    LevelTuning tuning;
    struct Case {
        double bpm;
        int ticks;
        float speed;
        float unitsPerTick;
        int maxNode;
    } cases[] = {
        {120, 480, 1, 0.015f, 100},
        {60, 480, 1, 0.03f, 50},
        {120, 960, 1, 0.0075f, 200},
        {120, 480, 2, 0.03f, 50},
    };
    for (const Case& c : cases) {
        LevelSong song;
        LoadInto(song, SongBytes({{{0, 60}}}, c.bpm, c.ticks));
        song.SetScale(&tuning, c.speed);
        EXPECT_FLOAT_EQ(song.effectiveUnitsPerTick(), c.unitsPerTick) << c.bpm << " " << c.ticks;
        EXPECT_EQ(song.EffectiveMaxNodeLength(), c.maxNode) << c.bpm << " " << c.ticks;
        EXPECT_NEAR(song.effectiveUnitsPerTick() * float(song.EffectiveMaxNodeLength()), 1.5f,
                    1e-5f);
    }
}

// The first 960 ticks are two beats at 120 BPM, 1000 ms. From there a beat lasts 1000 ms, so tick
// 1440 is 1000 + 1000 = 2000 ms.
TEST(LevelSong, TickOnATempoChangeGivesTheSameTimeFromEitherSegment) {
    midi::SongWriter w;
    w.AddTrack().Tempo(0, 120).Tempo(960, 60).Note(0, 0, 60, 100, 100).Note(1920, 0, 62, 100, 100);
    LevelSong song;
    LoadInto(song, w.Bytes());
    EXPECT_FLOAT_EQ(song.GetRealtimeMs(0), 0.f);
    EXPECT_FLOAT_EQ(song.GetRealtimeMs(960), 1000.f);
    EXPECT_FLOAT_EQ(song.GetRealtimeMs(480), 500.f);
    EXPECT_FLOAT_EQ(song.GetRealtimeMs(1440), 2000.f);
    EXPECT_FLOAT_EQ(song.filteredNoteEvents[1].RealTime, song.GetRealtimeMs(1920));
}

TEST(LevelSong, TrackRangesAndTheLastProgramOfEachChannel) {
    midi::SongWriter w;
    w.AddTrack().Tempo(0, 120).Program(0, 0, 5).Note(0, 0, 60, 100, 100).Note(10, 0, 72, 100, 100);
    w.AddTrack().Program(0, 0, 7).Program(0, 3, 40).Note(0, 3, 50, 100, 100);
    w.AddTrack().Text(0, "no notes");
    LevelSong song;
    LoadInto(song, w.Bytes());
    ASSERT_EQ(song.trackMinMax.size(), 3u);
    EXPECT_EQ(song.trackMinMax[0], (std::pair<float, float>{60, 72}));
    // A track with a single key, or with none, gets an upper bound 0.1 above the lower one, so its
    // range does not have zero width.
    EXPECT_FLOAT_EQ(song.trackMinMax[1].first, 50);
    EXPECT_FLOAT_EQ(song.trackMinMax[1].second, 50.1f);
    EXPECT_EQ(song.trackMinMax[2], (std::pair<float, float>{0, 0.1f}));
    ASSERT_EQ(song.channelPatchMap.size(), 2u);
    // The map holds positions in fileEvents, not program numbers. Channel 0 gets program 5 on
    // track 0 and 7 on track 1, both at tick 0, and the later track wins.
    EXPECT_EQ(song.song().fileEvents[size_t(song.channelPatchMap.at(0))].patch, 7);
    EXPECT_EQ(song.song().fileEvents[size_t(song.channelPatchMap.at(3))].patch, 40);
}

TEST(LevelSong, TileLengthsFollowCapsAndTheLongestTile) {
    LevelTuning tuning;
    LevelSong song;
    LoadInto(song, SongBytes({{{0, 60, 50}, {480, 62, 400}, {960, 64, 400}}}));
    song.SetScale(&tuning, 1);
    const auto& n = song.simplifiedNoteEvents;
    EXPECT_EQ(song.GetNoteLengthTicks(n[0]), 50);
    EXPECT_EQ(song.GetNoteLengthTicks(n[1]), 100);  // the longest tile
    EXPECT_FLOAT_EQ(song.GetMaxNoteLengthTicks(n[1]), 400);
    // Caps are keyed by the note's Index, not by its place in the simplified list. This one is
    // shorter than both the note, 400 ticks, and the longest tile, 100 ticks, so it decides the
    // length.
    song.maxLengthMap[n[1].Index] = 30;
    EXPECT_EQ(song.GetNoteLengthTicks(n[1]), 30);
    EXPECT_FLOAT_EQ(song.GetMaxNoteLengthTicks(n[1]), 30);
    EXPECT_FLOAT_EQ(song.GetNoteLength(n[1], false), 30 * 0.015f);
    // The song reads the tuning through the pointer given to SetScale, so the flag counts at once.
    // It lifts the cap from GetNoteLengthTicks, back to 100, but not from GetMaxNoteLengthTicks.
    tuning.showZFighting = true;
    EXPECT_EQ(song.GetNoteLengthTicks(n[1]), 100);
    EXPECT_FLOAT_EQ(song.GetMaxNoteLengthTicks(n[1]), 30);
    // Piano tiles and zig-zag: every tile but the last runs to its cap, uncut.
    EXPECT_FLOAT_EQ(song.GetNoteLength(n[1], true), 30 * 0.015f);
    EXPECT_FLOAT_EQ(song.GetNoteLength(n[0], true), 50 * 0.015f);
    // The last tile is still held to the longest tile: its 400 ticks are cut to 100.
    EXPECT_FLOAT_EQ(song.GetNoteLength(n[2], true), 100 * 0.015f);
}

TEST(LevelSong, UnreadableBytesLeaveNothingLoaded) {
    LevelSong song;
    // A MIDI header is the tag MThd followed by a four-byte length, so these bytes end in the
    // middle of the length.
    const std::vector<uint8_t> junk{'M', 'T', 'h', 'd', 0, 0};
    EXPECT_NE(song.Load(junk), "");
    EXPECT_FALSE(song.loaded());
    EXPECT_TRUE(song.listEvents().empty());
}

}  // namespace
}  // namespace zv
