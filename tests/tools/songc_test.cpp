/*
 * Checks the song language from text to MIDI bytes. Small sources are put behind a fixed header
 * and parsed, and the resulting notes, tempos and settings are compared with values worked out by
 * hand in ticks. Faulty sources must raise an error with the exact position and wording. The last
 * tests compile a parsed song and search its raw bytes, and measure which melody notes survive a
 * minimum gap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile.h"
#include "song.h"

namespace zv::songc {
namespace {

// A quarter is 480 ticks, as the bar line errors below show, so the fractions used in the
// expectations, such as Q / 16 = 30 and Q / 3 = 160, divide evenly.
constexpr int64_t Q = kTicksPerQuarter;

std::string WithHeader(const std::string& body, const std::string& extra = "") {
    return "title: T\norigin: O\ntempo: 120\n" + extra + body;
}

Song Parse(const std::string& body, const std::string& extra = "") {
    return ParseSong(WithHeader(body, extra), "t.song");
}

// The part of a note these tests compare: start, key and sounding length. The defaulted comparison
// lets whole lists be checked at once.
struct Got {
    int64_t tick, key, length;
    bool operator==(const Got&) const = default;
};
std::vector<Got> Notes(const TrackDef& t) {
    std::vector<Got> out;
    for (const Note& n : t.notes)
        out.push_back({n.tick, n.key, n.length});
    return out;
}

TEST(SongDuration, ParsesValuesDotsTripletsAndSums) {
    struct Case {
        const char* text;
        // Empty where the text must be rejected.
        std::optional<int64_t> ticks;
    } cases[] = {
        {"1", 4 * Q},         {"2", 2 * Q},          {"4", Q},
        {"8", Q / 2},         {"16", Q / 4},         {"64", Q / 16},
        {"4.", 3 * Q / 2},    {"4..", 7 * Q / 4},    {"8t", Q / 3},
        {"4t", 2 * Q / 3},    {"2+8", 5 * Q / 2},    {"1+1", 8 * Q},
        {"3", std::nullopt},  {"", std::nullopt},    {"4x", std::nullopt},
        {"2+", std::nullopt}, {"128", std::nullopt}, {"64..", std::nullopt},
    };
    // Each dot adds half of the part before it: "4.." is 480 + 240 + 120 = 840 ticks. A "t" takes
    // two thirds: "8t" is 240 * 2 / 3 = 160. "64.." would come to 30 + 15 + 7.5, which is not a
    // whole number of ticks.
    for (const Case& c : cases)
        EXPECT_EQ(ParseDuration(c.text), c.ticks) << c.text;
}

TEST(SongPitch, NamesOctavesAndAccidentals) {
    // A key is 12 * (octave + 1) plus the letter's step in the octave, so C4 is 12 * 5 = 60. The
    // accidental is added after that and does not change the octave number: Cb4 is 60 - 1 and B#3
    // is 59 + 1.
    EXPECT_EQ(ParsePitch("C4"), 60);
    EXPECT_EQ(ParsePitch("A4"), 69);
    EXPECT_EQ(ParsePitch("B3"), 59);
    EXPECT_EQ(ParsePitch("F#3"), 54);
    EXPECT_EQ(ParsePitch("Bb2"), 46);
    EXPECT_EQ(ParsePitch("Cb4"), 59);  // crosses the octave downwards
    EXPECT_EQ(ParsePitch("B#3"), 60);
    EXPECT_EQ(ParsePitch("C-1"), 0);
    EXPECT_EQ(ParsePitch("G9"), 127);
    // G#9 would be 128 and Cb-1 would be -1, both outside the MIDI range of 0 to 127.
    EXPECT_EQ(ParsePitch("G#9"), std::nullopt);
    EXPECT_EQ(ParsePitch("Cb-1"), std::nullopt);
    EXPECT_EQ(ParsePitch("c4"), std::nullopt);
    EXPECT_EQ(ParsePitch("H4"), std::nullopt);
    EXPECT_EQ(ParsePitch("C"), std::nullopt);
    EXPECT_EQ(DrumKey("kick"), 36);
    EXPECT_EQ(DrumKey("snare"), 38);
}

TEST(SongNotes, DurationsCarryOverAndGateShortensTheSound) {
    Song s = Parse("track M channel=1\n  C4/8 D4 r E4/4. r/4 | gate=50 F4/2. G4/4 |\n");
    ASSERT_EQ(s.tracks.size(), 1u);
    // With no gate set, a note sounds for 90 % of its written length: an eighth is 240 ticks and
    // sounds for 216. D4 has no duration of its own and takes over the eighth, and so does the
    // rest after it, which puts E4 at 720.
    const int64_t g = Q / 2 * 9 / 10;
    EXPECT_EQ(Notes(s.tracks[0]), (std::vector<Got>{{0, 60, g},
                                                    {Q / 2, 62, g},
                                                    {3 * Q / 2, 64, 3 * Q / 2 * 9 / 10},
                                                    {4 * Q, 65, 3 * Q / 2},
                                                    {7 * Q, 67, Q / 2}}));
    // The end follows the written lengths: G4 stops sounding at 7.5 quarters, but its quarter runs
    // to 8. Eight quarters at half a second make 4 seconds.
    EXPECT_EQ(s.tracks[0].endTick, 8 * Q);
    EXPECT_DOUBLE_EQ(s.DurationSeconds(), 4.0);
}

TEST(SongNotes, ChordsShareOneStartAndDuration) {
    // The second chord gives no duration and takes over the half note. Drum names stand beside
    // pitches in brackets and become keys 36 and 42.
    Song s = Parse("track M channel=1\n  gate=100 [C4 E4 G4]/2 [kick hat] | \n");
    EXPECT_EQ(Notes(s.tracks[0]), (std::vector<Got>{{0, 60, 2 * Q},
                                                    {0, 64, 2 * Q},
                                                    {0, 67, 2 * Q},
                                                    {2 * Q, 36, 2 * Q},
                                                    {2 * Q, 42, 2 * Q}}));
}

TEST(SongNotes, RepeatsPhrasesAndTransposeExpandInPlace) {
    // `up` is two quarters and `twice` is four. With the half note one round of the repeat takes 6
    // quarters, so two rounds take 12 and the last `up` ends at 14. The transposition reaches into
    // the phrase used after it, raising 60 and 62 to 72 and 74.
    Song s = Parse(
        "phrase up\n  C4/4 D4\nphrase twice\n  ($up)x2\n"
        "track M channel=1\n  gate=100 ($twice E4/2)x2 transpose=12 $up\n");
    std::vector<int64_t> keys;
    for (const Note& n : s.tracks[0].notes)
        keys.push_back(n.key);
    EXPECT_EQ(keys, (std::vector<int64_t>{60, 62, 60, 62, 64, 60, 62, 60, 62, 64, 72, 74}));
    EXPECT_EQ(s.tracks[0].notes[5].tick, 6 * Q);  // after 4 quarters and a half note
    EXPECT_EQ(s.tracks[0].endTick, 14 * Q);
}

TEST(SongNotes, TempoChangesAndPickupShapeTheTimeline) {
    Song s = Parse("track M channel=1\n  C4/4 | D4/1 | tempo=60 E4/1 |\n", "pickup: 4\n");
    ASSERT_EQ(s.tempos.size(), 2u);
    // The pickup makes the first bar one quarter long, so the second bar line falls at 1 + 4 = 5
    // quarters. Entry 0 is the header's tempo.
    EXPECT_EQ(s.tempos[1].tick, 5 * Q);
    EXPECT_DOUBLE_EQ(s.SecondsAt(5 * Q), 2.5);
    // 2.5 seconds up to the change, then four quarters of one second each at 60 BPM.
    EXPECT_DOUBLE_EQ(s.DurationSeconds(), 6.5);
}

TEST(SongTracks, SettingsDrumsAndOrderAreKept) {
    // The whole notes are longer than a 3/4 bar, which passes because no bar line is written to
    // check them against.
    Song s = Parse(
        "track Lead program=73 channel=1 volume=100 pan=30\n  C5/1\n"
        "track Drums channel=10\n  kick/1\n",
        "genre: Classical, Retro\ndifficulty: HARD\nmode: ZIG_ZAG\ntime: 3/4\nkey: F#m\n");
    ASSERT_EQ(s.tracks.size(), 2u);
    EXPECT_EQ(s.tracks[0].name, "Lead");
    EXPECT_EQ(s.tracks[0].program, 73);
    EXPECT_EQ(s.tracks[0].pan, 30);
    EXPECT_EQ(s.tracks[1].program, -1);  // the drum kit gets no program change
    EXPECT_EQ(s.genres, (std::vector<std::string>{"Classical", "Retro"}));
    EXPECT_EQ(s.difficulty, "HARD");
    EXPECT_EQ(s.mode, "ZIG_ZAG");
    EXPECT_EQ(s.BarTicks(), 3 * Q);
    ASSERT_TRUE(s.key);
    EXPECT_EQ(s.key->sharps, 3);
    EXPECT_TRUE(s.key->minor);
}

TEST(SongErrors, NameTheLineColumnAndFault) {
    struct Case {
        std::string text;
        int line;
        int column;
        // A fault inside a phrase is placed where it stands in the phrase, and the uses that led
        // there follow from the innermost outwards. In the case of `a` and `b`, `$b` is used above
        // its definition and still found, so the fault is the loop and not a missing phrase. An
        // unclosed bracket is placed at its opening.
        std::string message;
    } cases[] = {
        {WithHeader("track M channel=1\n  C4/4 D4 E4 | F4/1\n"), 5, 14,
         "bar line is off the beat: bar 1 is 480 ticks (1 quarter) too short"},
        {WithHeader("track M channel=1\n  C4/1 | D4/1 E4/4 |\n"), 5, 20,
         "bar line is off the beat: bar 2 is 480 ticks (1 quarter) too long"},
        {WithHeader("track M channel=1\n  C4/8 |\n", "pickup: 4\n"), 6, 8,
         "bar line inside the pickup, 240 ticks (0.5 quarters) early"},
        {WithHeader("phrase p\n  C4/2 |\ntrack M channel=1\n  C4/1 | $p\n"), 5, 8,
         "bar line is off the beat: bar 2 is 960 ticks (2 quarters) too short (in phrase 'p' "
         "used at line 7)"},
        {WithHeader("track M channel=1\n  C4/4 C#10\n"), 5, 8,
         "bad pitch 'C#10' (a letter, # or b, octave -1-9, up to G9)"},
        {WithHeader("track M channel=1\n  C4/4 H4\n"), 5, 8, "unknown word 'H4'"},
        {WithHeader("track M channel=1\n  C4/3\n"), 5, 3,
         "bad duration '/3' (use /1 /2 /4 /8 /16 /32, '.', 't', '+')"},
        {WithHeader("track M channel=1\n  [C4 E4/2]\n"), 5, 7,
         "give the chord's duration after ']', as in [C4 E4]/2"},
        {WithHeader("track M channel=1\n  [C4 E4\n"), 5, 3, "'[' is never closed"},
        {WithHeader("track M channel=1\n  C4 ]\n"), 5, 6, "']' without '['"},
        {WithHeader("track M channel=1\n  (C4 D4\n"), 5, 3, "'(' is never closed"},
        {WithHeader("track M channel=1\n  (C4 D4)\n"), 5, 9, "a repeat ends with ')xN', N = 1-64"},
        {WithHeader("track M channel=1\n  C4 )x2\n"), 5, 6, "')' without '('"},
        {WithHeader("track M channel=1\n  $nope\n"), 5, 3, "no phrase 'nope'"},
        {WithHeader("phrase a\n  $b\nphrase b\n  C4 $a\ntrack M channel=1\n  $a\n"), 7, 6,
         "phrase 'a' uses itself (in phrase 'b' used at line 5) (in phrase 'a' used at line 9)"},
        {WithHeader("track M channel=1\n  vel=200 C4\n"), 5, 3,
         "out of range: vel=1-127, gate=5-100, tempo=20-400, transpose=-48-48"},
        {WithHeader("track M channel=1\n  transpose=12 G9\n"), 5, 16,
         "transposed out of the MIDI range"},
        {WithHeader(
             "track M channel=1\n  C4/4 tempo=90 C4\ntrack N channel=2\n  C4/4 tempo=80 C4\n"),
         7, 8, "a different tempo is already set at this point"},
        {WithHeader("track M program=0 channel=1\n  C4\ntrack N program=40 channel=1\n  C4\n"), 6,
         1, "tracks 'M' and 'N' share channel 1 with different programs"},
        {WithHeader("track M\n  C4\n"), 4, 1, "track 'M' needs channel=1-16"},
        {WithHeader("track M channel=17\n  C4\n"), 4, 9, "channel must be 1-16 (drums: 10)"},
        {WithHeader("track M channel=1\n  r/1\n"), 4, 1, "track 'M' has no notes"},
        {WithHeader(""), 3, 1, "the song has no tracks ('track NAME channel=N')"},
        {"title: T\ntempo: 120\ntrack M channel=1\n  C4\n", 1, 1, "missing the 'origin:' header"},
        {WithHeader("track M channel=1\n  C4\n", "colour: red\n"), 4, 1,
         "unknown header 'colour:'"},
        {WithHeader("track M channel=1\n  C4\n", "time: 3/5\n"), 4, 1,
         "time must look like 3/4 (denominator 1, 2, 4, 8, 16 or 32)"},
        {WithHeader("track M channel=1\n  C4\n", "genre: Jazz\n"), 4, 1,
         "unknown genre 'Jazz' (Classical, Game, Pop, Edm, MovieAndSeries, Retro)"},
        {WithHeader("track M channel=1\n  C4\n", "pickup: 1\n"), 4, 1,
         "the pickup must be shorter than a bar"},
        {"title: T\norigin: O\ntempo: 900\n", 3, 1, "tempo must be 20-400 BPM"},
    };
    for (const Case& c : cases) {
        try {
            ParseSong(c.text, "t.song");
            // Reached only when parsing succeeds; the failure is recorded and the remaining cases
            // still run.
            ADD_FAILURE() << "no error for:\n" << c.text;
        } catch (const SongError& e) {
            EXPECT_EQ(e.message(), c.message) << c.text;
            EXPECT_EQ(e.line(), c.line) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the full text begins with file and line, while message() holds the wording alone.
            EXPECT_EQ(std::string(e.what()).rfind("t.song:" + std::to_string(c.line) + ":", 0), 0u);
        }
    }
}

TEST(SongCompile, WritesOneTrackPerPartWithTheTempoMapFirst) {
    Song s = Parse(
        "track Lead program=40 channel=1\n  C4/4 tempo=60 D4/4\n"
        "track Drums channel=10\n  kick/2\n");
    std::vector<uint8_t> bytes = CompileSong(s);
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
    // MIDI numbers are big-endian, so the small values of format and track count sit in the second
    // byte of each pair.
    EXPECT_EQ(bytes[9], 1);   // format 1
    EXPECT_EQ(bytes[11], 2);  // two tracks
    EXPECT_EQ((bytes[12] << 8) | bytes[13], kTicksPerQuarter);
    // Both tempos sit in the first track; the drum track has no program change.
    auto find = [&](std::vector<uint8_t> pattern, size_t from, size_t to) {
        // std::search returns the end of the range when it finds nothing.
        return std::search(bytes.begin() + from, bytes.begin() + to, pattern.begin(),
                           pattern.end()) != bytes.begin() + to;
    };
    // The file header takes 14 bytes: a 4-byte id, a 4-byte length and 6 bytes of data. Adding the
    // first track's 8-byte header and its length gives the offset of the second track.
    size_t second = 14;
    second += 8 + ((bytes[second + 4] << 24) | (bytes[second + 5] << 16) |
                   (bytes[second + 6] << 8) | bytes[second + 7]);
    // A tempo event is FF 51 03 and three bytes of microseconds per quarter: 07 A1 20 is 500000,
    // or 120 BPM, and 0F 42 40 is 1000000, or 60 BPM.
    EXPECT_TRUE(find({0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, 14, second));  // 120 BPM
    EXPECT_TRUE(find({0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, 14, second));  // 60 BPM
    EXPECT_TRUE(find({0xC0, 40}, 14, second));
    EXPECT_FALSE(find({0xFF, 0x51}, second, bytes.size()));
    // C9 would be a program change on channel 10, and 99 with 36 is the kick's note-on there. The
    // low half of a status byte is the channel counted from 0.
    EXPECT_FALSE(find({0xC9}, second, bytes.size()));
    EXPECT_TRUE(find({0x99, 36}, second, bytes.size()));
}

TEST(SongMelody, CountsWhatTheTrackLayoutKeeps) {
    // Quarters at 120 BPM are 500 ms apart; the sixteenths and the chord's lower note are not.
    Song s = Parse("track M channel=1\n  C4/4 D4 [E4 G4] F4/16 G4 A4 B4 C5/2\n");
    MelodyStats m = MeasureMelody(s);
    // Nine pitches are written, but the chord counts once.
    EXPECT_EQ(m.notes, 8u);
    // A sixteenth is a quarter of 500 ms, so all eight stay above the 100 ms limit.
    EXPECT_DOUBLE_EQ(m.shortestGapMs, 125);
    EXPECT_EQ(m.keptAt100Ms, 8u);
    // The gap is measured from the last note kept, not the last one written: G, A and B come 125,
    // 250 and 375 ms after F and drop out. C5 is only 125 ms after B but exactly 500 after F, and
    // a gap equal to the limit is kept.
    EXPECT_EQ(m.keptAt500Ms, 5u);  // C D E F, then C5 (500 ms after F)
}

}  // namespace
}  // namespace zv::songc
