/*
 * Checks the MIDI writer mainly by reading its output back with the reader and comparing the
 * events. A round trip alone would miss a mistake that both sides share, so one test also compares
 * the output with bytes written by hand. Other tests cover the order of events at one tick, very
 * long gaps, rejected values and saving to disk. The last two start from file bytes instead: they
 * read a song, turn it into a writer with FromSong, and read the result again.
 */
#include "platform/midi/writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "platform/midi/reader.h"
#include "smf_fixture.h"
#include "tests/support/temp_dir.h"

namespace zv::midi {
namespace {

// The track length of 17 is 5 bytes for the name, 4 for the note-on, 4 for the note-off and 4 for
// the end of track. The comparison also fixes the encoding: the note-off has its own 0x80 status
// with velocity 0, not a note-on with velocity 0.
TEST(MidiWriter, WritesTheExpectedBytesForOneNote) {
    SongWriter w(96);
    w.AddTrack("A").Note(0, 0, 60, 100, 96);
    const testing::Bytes expected = {
        'M',  'T',  'h',  'd',  0,   0, 0, 6,  0, 1, 0, 1, 0, 96,  //
        'M',  'T',  'r',  'k',  0,   0, 0, 17,                     //
        0x00, 0xFF, 0x03, 0x01, 'A',                               // name
        0x00, 0x90, 60,   100,                                     // note-on
        0x60, 0x80, 60,   0,                                       // note-off 96 ticks later
        0x00, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(w.Bytes(), expected);
}

TEST(MidiWriter, ReadingWhatItWroteGivesBackTheSameEvents) {
    SongWriter w(480);
    SongWriter::Track& conductor = w.AddTrack("Conductor");
    conductor.Tempo(0, 120).TimeSignature(0, 3, 4).KeySignature(0, -2, true);
    conductor.TempoMicroseconds(960, 250000).Marker(960, "Chorus").Text(1920, "end");
    SongWriter::Track& piano = w.AddTrack("Piano");
    // Added out of order on purpose.
    piano.Note(480, 1, 64, 90, 240).Note(0, 1, 60, 100, 480).Program(0, 1, 4);
    piano.Controller(0, 1, 7, 110).PitchBend(240, 1, 9000).SysEx(0, {0x7E, 0x7F, 0xF7});
    // This note-on gets no note-off, and EndAt moves the end of the track out to tick 2000, past
    // the last event at 1920.
    piano.NoteOn(1000, 1, 70, 50).EndAt(2000);

    const ReadResult r = ReadSong(w.Bytes());
    ASSERT_TRUE(r) << r.error;
    const Song& s = *r.song;
    EXPECT_EQ(s.format, 1);
    EXPECT_EQ(s.trackCount, 2);
    EXPECT_EQ(s.ticksPerQuarter, 480);
    EXPECT_EQ(s.TrackName(0), "Conductor");
    EXPECT_EQ(s.TrackName(1), "Piano");
    ASSERT_EQ(s.tempoMap.Segments().size(), 2u);
    EXPECT_EQ(s.tempoMap.Segments()[1].MicrosecondsPerQuarterNote, 250000u);
    EXPECT_EQ(s.TickLast, 2000);

    // Finds the first event with this command and value. What Value holds depends on the command:
    // the key for a note, the program, the controller number, or the whole bend amount.
    auto find = [&](uint8_t command, int value) -> std::optional<NoteEvent> {
        for (const NoteEvent& e : s.events) {
            if (e.Command == command && e.Value == value)
                return e;
        }
        return std::nullopt;
    };
    const std::optional<NoteEvent> c = find(kNoteOn, 60);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Tick, 0);
    EXPECT_EQ(c->Channel, 1);
    EXPECT_EQ(c->Velocity, 100);
    EXPECT_EQ(c->Length, 480);
    const std::optional<NoteEvent> e = find(kNoteOn, 64);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Tick, 480);
    EXPECT_EQ(e->Length, 240);
    const std::optional<NoteEvent> open = find(kNoteOn, 70);
    ASSERT_TRUE(open);
    // -1 marks a note that is never ended, which keeps it apart from a note of length zero.
    EXPECT_EQ(open->Duration, -1);
    ASSERT_TRUE(find(kProgramChange, 4));
    // For a controller, Value is its number, so the setting of 110 is found in Velocity.
    EXPECT_EQ(find(kControlChange, 7)->Velocity, 110);
    EXPECT_EQ(find(kPitchBend, 9000)->Tick, 240);
    ASSERT_TRUE(find(kSysEx, 0));

    int markers = 0;
    for (const FileEvent& f : s.fileEvents) {
        if (f.commandCode != kMeta)
            continue;
        if (f.metaType == kMetaMarker) {
            ++markers;
            EXPECT_EQ(s.Text(f), "Chorus");
            EXPECT_EQ(f.absoluteTime, 960);
        }
        if (f.metaType == kMetaTimeSignature) {
            // The denominator is stored as a power of two, so 3/4 becomes 3 and 2.
            EXPECT_EQ(s.Text(f), std::string("\x03\x02\x18\x08", 4));
        }
        if (f.metaType == kMetaKeySignature) {
            // The two flats are a signed byte, -2 or 0xFE, and the 1 stands for minor.
            EXPECT_EQ(s.Text(f), std::string("\xFE\x01", 2));
        }
    }
    EXPECT_EQ(markers, 1);
}

// Two ordering rules meet here. At tick 480 the old note's off must come before the new note's on
// for the same key, or the off could end the wrong note. At tick 960 the zero-length note needs
// the opposite order, its own on before its off.
TEST(MidiWriter, NotesMeetingAtOneTickAndZeroLengthNotesStayPaired) {
    SongWriter w(480);
    SongWriter::Track& t = w.AddTrack();
    // The second note starts where the first ends; its on was added before the first's off.
    t.Note(480, 0, 60, 90, 480).Note(0, 0, 60, 80, 480).Note(960, 0, 62, 70, 0);
    const ReadResult r = ReadSong(w.Bytes());
    ASSERT_TRUE(r) << r.error;
    std::vector<int> lengths;
    for (const NoteEvent& e : r.song->events) {
        if (e.Command == kNoteOn)
            lengths.push_back(e.Length);
    }
    EXPECT_EQ(lengths, (std::vector<int>{480, 480, 0}));
    for (const FileEvent& f : r.song->fileEvents) {
        if (f.commandCode == kNoteOn || f.commandCode == kNoteOff) {
            // A negative pair would mean that the reader found no partner for this note-on or
            // note-off.
            EXPECT_GE(f.pair, 0);
        }
    }
}

TEST(MidiWriter, GapsBeyondOneDeltaAreBridged) {
    SongWriter w(480);
    // A delta time holds at most 0x0FFFFFFF ticks, as it has four bytes of seven bits. This gap is
    // twice that plus 5, so it has to be spread over at least three deltas whose sum is still
    // exact.
    w.AddTrack().Note(0x0FFFFFFFll * 2 + 5, 0, 60, 90, 10);
    const ReadResult r = ReadSong(w.Bytes());
    ASSERT_TRUE(r) << r.error;
    for (const NoteEvent& e : r.song->events) {
        if (e.Command == kNoteOn) {
            EXPECT_EQ(e.Tick, 0x0FFFFFFFll * 2 + 5);
        }
    }
}

TEST(MidiWriter, RejectsValuesOutsideMidiRanges) {
    SongWriter w(480);
    SongWriter::Track& t = w.AddTrack();
    EXPECT_THROW(t.Note(0, 16, 60, 90, 10), std::invalid_argument);
    EXPECT_THROW(t.Note(0, 0, 128, 90, 10), std::invalid_argument);
    // In MIDI a note-on with velocity 0 means note-off, so it cannot start a note.
    EXPECT_THROW(t.Note(0, 0, 60, 0, 10), std::invalid_argument);
    EXPECT_THROW(t.Note(-1, 0, 60, 90, 10), std::invalid_argument);
    EXPECT_THROW(t.Program(0, 0, 200), std::invalid_argument);
    EXPECT_THROW(t.Tempo(0, 0), std::invalid_argument);
    // A denominator of 3 is not a power of two and cannot be stored.
    EXPECT_THROW(t.TimeSignature(0, 4, 3), std::invalid_argument);
    // 0x2F is the end-of-track event; in the middle of a track it would cut off what follows.
    EXPECT_THROW(t.Meta(0, 0x2F, ""), std::invalid_argument);
    EXPECT_THROW(SongWriter(0), std::invalid_argument);
    // A rejected call must leave nothing behind, not even the first half of a note.
    EXPECT_EQ(t.EventCount(), 0u);
}

TEST(MidiWriter, SaveWritesTheFileAndReportsFailure) {
    // The full name is needed, because inside zv::midi a plain testing:: finds zv::midi::testing.
    zv::testing::TempDir dir;
    SongWriter w(480);
    w.AddTrack("x").Note(0, 0, 60, 90, 10);
    EXPECT_TRUE(w.Save(dir / "song.mid"));
    EXPECT_TRUE(ReadSongFile(dir / "song.mid"));
    std::string error;
    // The folder does not exist, so the file cannot be created. Save then returns false and fills
    // the message instead of throwing.
    EXPECT_FALSE(w.Save(dir / "missing" / "song.mid", &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace zv::midi

namespace zv::midi {
namespace {

TEST(MidiWriter, ASongReadBackIsWrittenWithTheSameEvents) {
    using namespace zv::midi::testing;
    const Bytes conductor = Cat({{0x00, 0xFF, 0x03, 0x01, 'C'},
                                 TempoEvent(0x60, 250000),
                                 {0x00, 0xFF, 0x06, 0x01, 'M'},
                                 kEnd});
    // Lines without a status byte use running status: after 0x91, the bytes 0x3C 0x00 are a
    // note-on with velocity 0 and end the first note, and 0x3E 0x40 starts another 16 ticks later.
    // That one is ended by a real note-off with a release velocity of 0x10, so both kinds of
    // ending are covered.
    const Bytes notes = Cat({
        {0x00, 0xF0, 0x02, 0x7E, 0xF7},
        {0x00, 0xC1, 0x05},
        {0x00, 0x91, 0x3C, 0x64},  // zero-length note: on then off at one tick
        {0x00, 0x3C, 0x00},
        {0x10, 0x3E, 0x40},
        {0x10, 0xE1, 0x00, 0x50},
        {0x00, 0xB1, 0x07, 0x20},
        {0x20, 0x81, 0x3E, 0x10},
        {0x00, 0x90, 0x40, 0x40},  // never ends
        {0x40, 0xFF, 0x2F, 0x00},
    });
    const ReadResult first = ReadSong(File(1, 96, {conductor, notes}));
    ASSERT_TRUE(first) << first.error;
    const ReadResult again = ReadSong(SongWriter::FromSong(*first.song).Bytes());
    ASSERT_TRUE(again) << again.error;
    const Song& a = *first.song;
    const Song& b = *again.song;
    // This must stop the test on a mismatch, since the loop uses one index for both songs.
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i) {
        const NoteEvent& x = a.events[i];
        const NoteEvent& y = b.events[i];
        EXPECT_EQ(std::tie(x.Track, x.Tick, x.Command, x.Meta, x.Value, x.Channel, x.Velocity,
                           x.Duration, x.Length),
                  std::tie(y.Track, y.Tick, y.Command, y.Meta, y.Value, y.Channel, y.Velocity,
                           y.Duration, y.Length))
            << i;
        // The same index is used for events and fileEvents, so the two lists must run in step.
        // This compares the data that the fields above do not hold, such as the track name and the
        // marker.
        EXPECT_EQ(a.Text(a.fileEvents[i]), b.Text(b.fileEvents[i])) << i;
    }
    EXPECT_EQ(b.ticksPerQuarter, 96);
    EXPECT_DOUBLE_EQ(a.durationMs, b.durationMs);
}

TEST(MidiWriter, SmpteSongsKeepTheirTimesWhenWrittenBack) {
    using namespace zv::midi::testing;
    // The high byte is the negative frame rate and the low byte the ticks per frame, so 25 * 40
    // gives the rate.
    const uint16_t division = uint16_t(uint8_t(-25)) << 8 | 40;  // 1000 ticks per second
    // The delta 0x83 0x74 is 3 * 128 + 116 = 500 ticks, or 500 ms. Ticks here are fractions of a
    // second, so the tempo event must not change that time.
    const ReadResult first =
        ReadSong(File(0, division,
                      {Cat({TempoEvent(0, 250000),
                            {0x00, 0x90, 0x3C, 0x40, 0x83, 0x74, 0x80, 0x3C, 0x00},
                            kEnd})}));
    ASSERT_TRUE(first) << first.error;
    const ReadResult again = ReadSong(SongWriter::FromSong(*first.song).Bytes());
    ASSERT_TRUE(again) << again.error;
    // Only the time is compared, because tick numbers need not survive the change to a file
    // counted in ticks per quarter.
    EXPECT_DOUBLE_EQ(again.song->durationMs, 500.0);
}

}  // namespace
}  // namespace zv::midi
