/*
 * Feeds small MIDI files, written out as bytes, to the reader and checks the resulting Song.
 * Fixture helpers join the pieces into tracks, chunks and whole files. A Song keeps its events and
 * fileEvents in parallel, so one index serves both, and pairs refer to notes by that index. Times
 * in milliseconds come from the tempo map, which one test checks on its own. The last tests cover
 * damaged input, limits and a missing file, where the reader has to return an error message and no
 * song.
 */
#include "platform/midi/reader.h"

#include <gtest/gtest.h>

#include "smf_fixture.h"

namespace zv::midi {
namespace {

using namespace zv::midi::testing;

// On failure it records the error and returns an empty Song so the test can go on. An assertion on
// the event count before indexing is what stops a test from reading past the end.
Song Read(const Bytes& b) {
    ReadResult r = ReadSong(b);
    EXPECT_TRUE(r) << r.error;
    return r ? std::move(*r.song) : Song{};
}

// Each row of the track begins with its delta time, so 0x60 means 96 ticks after the previous
// event. Rows without a status byte reuse the last channel status, here 0x90.
TEST(MidiReader, Format0RunningStatusContinuesAcrossMetaAndZeroVelocityEndsNote) {
    // 96 ticks per quarter at the default 120 BPM: 96 ticks are 500 ms.
    const Bytes track = Cat({
        {0x00, 0xC0, 0x05},                  // program 5
        {0x00, 0x90, 0x3C, 0x64},            // note-on 60
        {0x60, 0x3C, 0x00},                  // running status, velocity 0: note-off
        {0x00, 0xFF, 0x01, 0x02, 'h', 'i'},  // text
        {0x00, 0x3E, 0x50},                  // running status resumes after the meta event
        {0x30, 0x80, 0x3E, 0x40},            // note-off with release velocity
        kEnd,
    });
    const Song s = Read(File(0, 96, {track}));
    // Program change, two note-on and note-off pairs, the text and the end of track.
    ASSERT_EQ(s.events.size(), 7u);
    EXPECT_EQ(s.format, 0);
    EXPECT_EQ(s.trackCount, 1);
    EXPECT_EQ(s.ticksPerQuarter, 96);

    const NoteEvent& prog = s.events[0];
    EXPECT_EQ(prog.Command, kProgramChange);
    EXPECT_EQ(prog.Value, 5);
    EXPECT_EQ(s.fileEvents[0].patch, 5);
    // Channels count from 1 here, but from 0 in NoteEvent.
    EXPECT_EQ(s.fileEvents[0].channel, 1);

    const NoteEvent& first = s.events[1];
    EXPECT_EQ(first.Command, kNoteOn);
    EXPECT_EQ(first.Value, 60);
    EXPECT_EQ(first.Velocity, 100);
    // Length is in ticks and Duration in milliseconds; both are stored on the note-on.
    EXPECT_EQ(first.Length, 96);
    EXPECT_EQ(first.Duration, 500);
    EXPECT_EQ(s.events[2].Command, kNoteOff);
    // Each half of a pair holds the index of the other.
    EXPECT_EQ(s.fileEvents[1].pair, 2);
    EXPECT_EQ(s.fileEvents[2].pair, 1);

    EXPECT_EQ(s.events[3].Command, kMeta);
    EXPECT_EQ(s.events[3].Meta, kMetaText);
    EXPECT_EQ(s.Text(s.fileEvents[3]), "hi");

    const NoteEvent& second = s.events[4];
    EXPECT_EQ(second.Command, kNoteOn);
    EXPECT_EQ(second.Value, 62);
    EXPECT_EQ(second.Tick, 96);
    EXPECT_FLOAT_EQ(second.RealTime, 500.f);
    EXPECT_EQ(second.Length, 48);
    EXPECT_EQ(second.Duration, 250);
    EXPECT_EQ(s.events[5].Velocity, 0x40);
    EXPECT_EQ(s.events[6].Meta, kMetaEndOfTrack);

    EXPECT_EQ(s.TickLast, 144);
    // 144 ticks at 96 per quarter are 1.5 quarters of 500 ms.
    EXPECT_DOUBLE_EQ(s.durationMs, 750.0);
    EXPECT_EQ(s.initialTempo, 500000u);
}

TEST(MidiReader, Format1MergesTracksByTickThenTrackAndTimesFollowTempoFromAnyTrack) {
    // The tempo doubles at tick 96 in the first track; the second track's notes follow it.
    const Bytes conductor = Cat({{0x00, 0xFF, 0x03, 0x01, 'C'}, TempoEvent(0x60, 250000), kEnd});
    const Bytes melody = Cat({
        {0x00, 0xFF, 0x03, 0x01, 'M'},
        {0x00, 0x91, 0x40, 0x50},  // channel 2
        {0x60, 0x81, 0x40, 0x00},  // tick 96: same tick as the tempo change
        {0x00, 0x91, 0x41, 0x50},
        {0x60, 0x81, 0x41, 0x00},  // tick 192
        kEnd,
    });
    const Song s = Read(File(1, 96, {conductor, melody}));
    ASSERT_EQ(s.trackCount, 2);
    // One segment for the default tempo from tick 0 and one for the change at tick 96.
    ASSERT_EQ(s.tempoMap.Segments().size(), 2u);

    // Every event has Index = its position, ticks never decrease, ties go to the lower track.
    for (size_t i = 0; i < s.events.size(); ++i) {
        EXPECT_EQ(s.events[i].Index, int32_t(i));
        EXPECT_EQ(s.fileEvents[i].absoluteTime, s.events[i].Tick);
        if (i > 0) {
            const NoteEvent& a = s.events[i - 1];
            const NoteEvent& b = s.events[i];
            // Both files have events at ticks 0 and 96, so the tie rule is really used.
            EXPECT_TRUE(a.Tick < b.Tick || (a.Tick == b.Tick && a.Track <= b.Track)) << i;
        }
    }
    // These are positions in the merged list, not in the track. Entry 0 is the track name, so
    // entries 1 and 3 are the two note-ons.
    std::vector<int32_t> melodyIdx = s.TrackEvents(1);
    ASSERT_EQ(melodyIdx.size(), 6u);
    EXPECT_EQ(s.TrackName(0), "C");
    EXPECT_EQ(s.TrackName(1), "M");

    const NoteEvent& n1 = s.events[melodyIdx[1]];
    const NoteEvent& n2 = s.events[melodyIdx[3]];
    EXPECT_EQ(n1.Channel, 1);
    EXPECT_EQ(s.GetEvent(n1).channel, 2);
    EXPECT_EQ(n1.Duration, 500);
    EXPECT_FLOAT_EQ(n2.RealTime, 500.f);
    EXPECT_EQ(n2.Duration, 250);  // at the doubled tempo
    // One quarter at 500 ms, then one at 250 ms.
    EXPECT_DOUBLE_EQ(s.durationMs, 750.0);
    EXPECT_EQ(s.initialTempo, 500000u);
}

TEST(MidiReader, Format2TracksAreReadAndMergedLikeFormat1) {
    const Bytes a = Cat({{0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00}, kEnd});
    const Bytes b = Cat({{0x08, 0x90, 0x3D, 0x40, 0x10, 0x80, 0x3D, 0x00}, kEnd});
    const Song s = Read(File(2, 480, {a, b}));
    EXPECT_EQ(s.format, 2);
    EXPECT_EQ(s.trackCount, 2);
    ASSERT_EQ(s.events.size(), 6u);
    // The first track plays at ticks 0 and 16 and the second at 8 and 24, so in tick order the
    // second event is the second track's note-on.
    EXPECT_EQ(s.events[1].Value, 0x3D);
    EXPECT_EQ(s.events[1].Track, 1);
}

TEST(MidiReader, SmpteDivisionTimesTicksByFramesAndIgnoresTempo) {
    // 25 frames per second, 40 ticks per frame: one tick per millisecond.
    const uint16_t division = uint16_t(uint8_t(-25)) << 8 | 40;
    // The delta 0x83 0x74 carries seven bits per byte: 3 * 128 + 116 = 500. If the tempo event
    // were obeyed, those ticks would last 250 ms.
    const Bytes t = Cat({TempoEvent(0, 250000),
                         {0x00, 0x90, 0x3C, 0x40},
                         {0x83, 0x74, 0x80, 0x3C, 0x00},
                         kEnd});  // 500 ticks later
    const Song s = Read(File(0, division, {t}));
    EXPECT_TRUE(s.smpte);
    EXPECT_EQ(s.smpteFramesPerSecond, 25);
    EXPECT_EQ(s.smpteTicksPerFrame, 40);
    // 25 * 40 = 1000 ticks per second, and a quarter at 120 BPM lasts half a second.
    EXPECT_EQ(s.ticksPerQuarter, 500);
    EXPECT_EQ(s.events[1].Duration, 500);
    EXPECT_DOUBLE_EQ(s.durationMs, 500.0);
    EXPECT_DOUBLE_EQ(s.tempoMap.Segments()[0].ratio, 1.0);
}

TEST(MidiReader, OverlappingNotesOfOnePitchPairFirstInFirstOut) {
    const Bytes t = Cat({
        {0x00, 0x90, 0x3C, 0x40},  // A at 0
        {0x0A, 0x90, 0x3C, 0x41},  // B at 10
        {0x0A, 0x80, 0x3C, 0x00},  // off at 20 ends A
        {0x14, 0x80, 0x3C, 0x00},  // off at 40 ends B
        {0x00, 0x91, 0x3C, 0x40},  // other channel, same key: unaffected
        {0x05, 0x81, 0x3C, 0x00},
        kEnd,
    });
    const Song s = Read(File(0, 480, {t}));
    // A runs from 0 to 20 and B from 10 to 40. Pairing the latest note first would give 40 and 10
    // instead.
    EXPECT_EQ(s.events[0].Length, 20);
    EXPECT_EQ(s.events[1].Length, 30);
    EXPECT_EQ(s.fileEvents[2].pair, 0);
    EXPECT_EQ(s.fileEvents[3].pair, 1);
    // Ticks 40 to 45 on the other channel: notes are matched by channel as well as by key.
    EXPECT_EQ(s.events[4].Length, 5);
}

TEST(MidiReader, UnmatchedNotesKeepMinusOneDuration) {
    const Bytes t = Cat({
        {0x00, 0x80, 0x30, 0x00},  // note-off with no note-on
        {0x00, 0x90, 0x3C, 0x40},  // never ends
        {0x10, 0x90, 0x3E, 0x40},
        {0x10, 0x80, 0x3E, 0x00},
        kEnd,
    });
    const Song s = Read(File(0, 480, {t}));
    // Index 0 is a valid partner, so "none" has to be -1.
    EXPECT_EQ(s.fileEvents[0].pair, -1);
    EXPECT_EQ(s.events[1].Duration, -1);
    EXPECT_EQ(s.events[1].Length, 0);
    EXPECT_EQ(s.fileEvents[1].pair, -1);
    EXPECT_EQ(s.events[2].Length, 16);
    // 16 ticks of 480 at the default tempo are about 16.7 ms, so the test checks only the sign and
    // not a rounded value.
    EXPECT_GT(s.events[2].Duration, 0);
}

TEST(MidiReader, SysexAndEscapesAreKeptAndOtherChannelMessagesDecoded) {
    const Bytes t = Cat({
        {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7},  // sysex
        {0x00, 0xF7, 0x02, 0x01, 0x02},        // escape
        {0x00, 0xB3, 0x07, 0x64},              // controller 7 = 100 on channel 4
        {0x00, 0xE3, 0x00, 0x40},              // bend centre
        {0x00, 0xD3, 0x33},                    // channel pressure
        {0x00, 0xA3, 0x3C, 0x22},              // key pressure
        {0x00, 0xF0, 0x01, 0xF7},
        {0x00, 0x3D, 0x22},  // running status survives the sysex
        kEnd,
    });
    const Song s = Read(File(0, 480, {t}));
    ASSERT_EQ(s.events.size(), 9u);
    EXPECT_EQ(s.events[0].Command, kSysEx);
    // The stored data keeps the closing 0xF7 but leaves out the length byte.
    EXPECT_EQ(s.Text(s.fileEvents[0]), std::string("\x7E\x7F\xF7"));
    EXPECT_EQ(s.events[1].Command, kSysExEscape);
    EXPECT_EQ(s.events[2].Command, kControlChange);
    EXPECT_EQ(s.events[2].Value, 7);
    EXPECT_EQ(s.events[2].Velocity, 100);
    EXPECT_EQ(s.events[2].Channel, 3);
    // Two seven-bit halves, low one first: 0x40 * 128 + 0 = 8192.
    EXPECT_EQ(s.events[3].Value, 8192);
    EXPECT_EQ(s.events[4].Value, 0x33);
    EXPECT_EQ(s.events[5].Command, kKeyPressure);
    // The bytes after the second sysex have no status of their own and are read with 0xA3, the
    // last channel status before it.
    EXPECT_EQ(s.events[7].Command, kKeyPressure);
    EXPECT_EQ(s.events[7].Value, 0x3D);
    EXPECT_EQ(s.events[7].Velocity, 0x22);
}

TEST(MidiReader, UnknownChunksAreSkippedAndBytesAfterEndOfTrackIgnored) {
    // Declares one track; the unknown chunk that comes first must not be counted as that track.
    Bytes b = Header(1, 1, 480);
    Bytes alien = Chunk("XFIH", {1, 2, 3});
    // The two bytes after the end event are the start of an incomplete note, which would be an
    // error if they were parsed.
    Bytes track = Chunk("MTrk", Cat({kEnd, {0x00, 0x90}}));
    b.insert(b.end(), alien.begin(), alien.end());
    b.insert(b.end(), track.begin(), track.end());
    const Song s = Read(b);
    EXPECT_EQ(s.events.size(), 1u);
}

TEST(MidiReader, TickOnATempoChangeGivesTheSameTimeFromEitherSegment) {
    TempoMap m(480);
    // 600000 microseconds over 480 ticks are 1.25 ms per tick, so tick 960 falls at 1200 ms. The
    // next 960 ticks at 400000 add 800 ms, giving 2000, and 480 more at 1000000 add 1000, giving
    // 3000.
    m.Add(0, 600000);
    m.Add(960, 300000);
    m.Add(960, 400000);  // same tick replaces
    m.Add(1920, 1000000);
    const auto& seg = m.Segments();
    ASSERT_EQ(seg.size(), 3u);
    EXPECT_EQ(seg[1].MicrosecondsPerQuarterNote, 400000u);
    for (size_t i = 1; i < seg.size(); ++i) {
        const TempoSegment& prev = seg[i - 1];
        // Extends the earlier segment up to the change; the result must equal the start time
        // stored in the later one, or time would jump there.
        const double fromPrev = prev.cumul + prev.ratio * double(seg[i].fromTick - prev.fromTick);
        EXPECT_DOUBLE_EQ(fromPrev, seg[i].cumul);
        EXPECT_DOUBLE_EQ(m.MsAt(double(seg[i].fromTick)), seg[i].cumul);
        // A tick exactly on a change belongs to the earlier segment. Comparing addresses works
        // because Segments returns a reference to the map's own list.
        EXPECT_EQ(&m.SegmentAt(double(seg[i].fromTick)), &prev);
    }
    EXPECT_DOUBLE_EQ(m.MsAt(960), 1200.0);
    EXPECT_DOUBLE_EQ(m.MsAt(1920), 2000.0);
    EXPECT_DOUBLE_EQ(m.MsAt(2400), 3000.0);
    // TickAt must undo MsAt at a fractional tick, on both changes and beyond the last one.
    for (double t : {0.0, 100.5, 960.0, 1500.0, 1920.0, 5000.0}) {
        EXPECT_NEAR(m.TickAt(m.MsAt(t)), t, 1e-9);
    }
}

struct BadCase {
    const char* name;
    Bytes bytes;
    // A fragment to look for in the message, not the whole text.
    const char* error;
};

TEST(MidiReader, BadFilesGiveAnErrorNamingTheFault) {
    // Eight bytes in all, the figure the overlong chunk case below relies on.
    const Bytes ok = Cat({{0x00, 0x90, 0x3C, 0x40}, kEnd});
    // Takes the header by copy and appends the chunks as given, so the declared track count can
    // disagree with what follows.
    auto withTracks = [](Bytes header, std::initializer_list<Bytes> chunks) {
        for (const Bytes& c : chunks)
            header.insert(header.end(), c.begin(), c.end());
        return header;
    };
    // Several messages carry numbers worked out from the bytes. The overlong chunk adds 100 to the
    // real length of 8, hence 108. The garbage starts at byte 14, after a header chunk of 8 + 6
    // bytes. The huge meta length 0x8F 0xFF 0xFF 0x7F decodes, seven bits per byte, to 33554431.
    // The overlong delta has a fifth byte where four are the most allowed.
    const std::vector<BadCase> cases = {
        {"empty", {}, "not a MIDI file"},
        {"garbage", Bytes(64, 0x55), "not a MIDI file"},
        {"wrong id", Cat({{'R', 'I', 'F', 'F'}, Bytes(20, 0)}), "not a MIDI file"},
        {"short header", Cat({Chunk("MThd", {0, 0, 0, 1}), Bytes(8, 0)}), "header chunk too short"},
        {"header past end", Cat({{'M', 'T', 'h', 'd', 0, 0, 1, 0}, Bytes(6, 0)}),
         "header chunk claims"},
        {"format 3", File(3, 480, {ok}), "unknown MIDI file format 3"},
        {"no tracks", Header(1, 0, 480), "declares no tracks"},
        {"format 0 two tracks", File(0, 480, {ok, ok}), "format 0 file declares 2 tracks"},
        {"zero division", File(0, 0, {ok}), "0 ticks per quarter"},
        {"bad smpte", File(0, 0xE700, {ok}), "bad SMPTE division"},
        {"missing track", withTracks(Header(1, 2, 480), {Chunk("MTrk", ok)}),
         "file ends after 1 of 2 tracks"},
        {"overlong chunk", withTracks(Header(0, 1, 480), {Chunk("MTrk", ok, 100)}),
         "claims 108 bytes but only 8 remain"},
        {"truncated chunk header", Cat({Header(0, 1, 480), {'M', 'T', 'r'}}),
         "truncated chunk header"},
        {"garbage chunk", Cat({Header(0, 1, 480), {0x00, 0x01, 0xFF, 0x02, 0, 0, 0, 0}}),
         "garbage at byte 14"},
        {"no end of track", File(0, 480, {{0x00, 0x90, 0x3C, 0x40}}), "has no end-of-track"},
        {"data without status", File(0, 480, {Cat({{0x00, 0x3C, 0x40}, kEnd})}),
         "without a status byte"},
        {"overlong delta", File(0, 480, {Cat({{0x80, 0x80, 0x80, 0x80, 0x00}, kEnd})}),
         "bad or truncated delta"},
        {"truncated note", File(0, 480, {{0x00, 0x90, 0x3C}}), "truncated event"},
        {"status inside event", File(0, 480, {Cat({{0x00, 0x90, 0x3C, 0x90}, kEnd})}),
         "status byte inside an event"},
        {"realtime status", File(0, 480, {Cat({{0x00, 0xF8}, kEnd})}),
         "unexpected status byte 0xF8"},
        {"meta past track", File(0, 480, {{0x00, 0xFF, 0x01, 0x7F, 'a'}}), "claims 127 bytes"},
        {"huge meta length", File(0, 480, {{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}}),
         "claims 33554431 bytes"},
        {"short tempo", File(0, 480, {Cat({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}, kEnd})}),
         "set-tempo event with 2 data bytes"},
    };
    for (const BadCase& c : cases) {
        ReadResult r = ReadSong(c.bytes);
        // Not asserted, so one failing case does not hide the rest, and the name tells them apart.
        EXPECT_FALSE(r) << c.name;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.name << ": " << r.error;
    }
}

TEST(MidiReader, LimitsBoundSizeAndEventCount) {
    Bytes t;
    // 100 note-ons and the end event make 101 events in over 400 bytes, above either limit set
    // below. Each limit is set alone, with the other left at its default.
    for (int i = 0; i < 100; ++i)
        t.insert(t.end(), {0x00, 0x90, 0x3C, 0x40});
    t.insert(t.end(), kEnd.begin(), kEnd.end());
    const Bytes f = File(0, 480, {t});
    ReadOptions few;
    few.maxEvents = 50;
    EXPECT_NE(ReadSong(f, few).error.find("too many events"), std::string::npos);
    ReadOptions small;
    small.maxBytes = 100;
    EXPECT_NE(ReadSong(f, small).error.find("file too large"), std::string::npos);
    // The same bytes pass with default options, so the two errors came from the limits alone.
    EXPECT_TRUE(ReadSong(f));
}

TEST(MidiReader, ReadSongFileReportsAMissingFile) {
    ReadResult r = ReadSongFile("/nonexistent/zorvane/song.mid");
    // A file that cannot be opened is reported through the result, as parse errors are, and not by
    // an exception.
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace zv::midi
