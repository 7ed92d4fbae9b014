// Scenario tests: small songs laid out headless under four modes, compared with reviewed
// JSON files in golden/. A mismatch (or a missing file) writes NAME.actual.json beside the
// expected one, for review.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "../core/profile_fixture.h"
#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "play/headless_layout.h"
#include "tests/support/temp_dir.h"
#include "track/level_tuning.h"
#include "track/track_layout.h"

namespace zv {
namespace {

// A hymn-like melody with chords over a bass track, 120 BPM.
std::vector<uint8_t> Hymn() {
    midi::SongWriter w;
    auto& melody = w.AddTrack("melody").Tempo(0, 120).Program(0, 0, 0);
    const int keys[] = {67, 67, 69, 71, 71, 71, 69, 67, 64, 62, 62, 62, 62, 64,
                        67, 72, 71, 69, 67, 67, 67, 67, 67, 67, 64, 62, 60};
    int64_t t = 0;
    for (size_t i = 0; i < std::size(keys); ++i) {
        melody.Note(t, 0, keys[i], 90, 400);
        if (i % 4 == 0)
            melody.Note(t, 0, keys[i] - 4, 80, 400).Note(t, 0, keys[i] - 7, 80, 400);
        t += i % 3 == 2 ? 960 : 480;
    }
    auto& bass = w.AddTrack("bass").Program(0, 1, 32);
    for (int64_t b = 0; b < t; b += 960)
        bass.Note(b, 1, 43 + int(b / 960 % 3) * 5, 70, 900);
    return w.Bytes();
}

// Tempo from 100 to 150 BPM, close notes and a drum track the import leaves out.
std::vector<uint8_t> TempoChange() {
    midi::SongWriter w(240);
    auto& lead = w.AddTrack("lead").Tempo(0, 100).Tempo(240 * 16, 150);
    for (int i = 0; i < 48; ++i) {
        const int64_t tick = i * 120 + (i % 5 == 0 ? 0 : 30);
        lead.Note(tick, 0, 60 + (i * 7) % 17, 100, i % 6 == 0 ? 20 : 100);
    }
    auto& drums = w.AddTrack("drums");
    for (int i = 0; i < 24; ++i)
        drums.Note(i * 240, 9, 36, 100, 60);
    return w.Bytes();
}

// Fast sixteenths at 96 ticks per quarter with a long one-pitch stretch, and notes that
// are no notes (velocity 0, zero length).
std::vector<uint8_t> Runs() {
    midi::SongWriter w(96);
    auto& t = w.AddTrack("runs").Tempo(0, 132);
    int64_t tick = 0;
    for (int i = 0; i < 24; ++i, tick += 24)
        t.Note(tick, 0, 72 + (i % 8), 100, 20);
    for (int i = 0; i < 40; ++i, tick += 24)
        t.Note(tick, 0, 65, 100, 20);
    t.NoteOn(tick, 0, 80, 0).Note(tick + 6, 0, 81, 100, 0);
    for (int i = 0; i < 24; ++i, tick += 48)
        t.Note(tick, 0, 50 + (i * 5) % 24, 100, 40);
    return w.Bytes();
}

struct Scenario {
    const char* song;
    std::vector<uint8_t> (*bytes)();
};
const Scenario kSongs[] = {{"hymn", Hymn}, {"tempo", TempoChange}, {"runs", Runs}};
// Each file is named after the level mode it selects.
const char* kModes[] = {"Default", "PianoTiles", "ZigZag", "RealMusic"};

class GoldenLayout : public FreshInstall {};

TEST_F(GoldenLayout, FixtureSongsLayOutAsReviewed) {
    const std::filesystem::path dir = testing::SourceDir() / "tests/track/golden";
    for (const Scenario& s : kSongs)
        for (const char* mode : kModes) {
            const std::string name = std::string(s.song) + "_" + mode;
            SCOPED_TRACE(name);
            HeadlessLayoutOptions o;
            o.mode = *ParseLayoutMode(mode);
            o.completes = 3;
            o.backgroundTracks = true;
            o.seed = 7;
            const HeadlessLayoutResult r = LayOutHeadless(s.bytes(), o);
            ASSERT_TRUE(r.ok) << r.message;
            const std::filesystem::path expected = dir / (name + ".json");
            const std::filesystem::path actual = dir / (name + ".actual.json");
            if (std::filesystem::exists(expected) && testing::ReadText(expected) == r.json) {
                std::filesystem::remove(actual);
                continue;
            }
            std::ofstream(actual, std::ios::binary) << r.json;
            ADD_FAILURE() << "layout differs from " << expected << "; wrote " << actual;
        }
}

// The weave swings runs of close notes across the track; on the shipped songs it must leave
// every option gate in the middle and every plane inside the band the runner reaches.
TEST_F(GoldenLayout, ShippedSongsKeepGatesInTheMiddleAndPlanesInTheBand) {
    const float half = LevelTuning{}.playableWidth / 2;
    int songs = 0, gates = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(testing::SourceDir() / "assets/songs")) {
        if (entry.path().extension() != ".mid")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = testing::ReadText(entry.path());
        HeadlessLayoutOptions o;
        o.completes = 3;
        o.seed = 7;
        const HeadlessLayoutResult r =
            LayOutHeadless(std::vector<uint8_t>(text.begin(), text.end()), o);
        ASSERT_TRUE(r.ok) << r.message;
        ++songs;
        const nlohmann::json laidOut = nlohmann::json::parse(r.json);
        for (const auto& plane : laidOut.at("planes")) {
            const float x = plane.at("x").get<float>();
            if (plane.at("type").get<int>() == int(MidiEventPlaneType::DoubleNote)) {
                ++gates;
                EXPECT_EQ(x, 0) << "gate at note " << plane.at("index");
            } else {
                EXPECT_LE(std::fabs(x), half) << "note " << plane.at("index");
            }
        }
    }
    EXPECT_GT(songs, 10);
    EXPECT_GT(gates, 0);
}

TEST_F(GoldenLayout, TheSameSeedLaysTheSameTrack) {
    HeadlessLayoutOptions o;
    o.mode = LevelMode::PianoTiles;
    o.completes = 3;
    o.seed = 11;
    const std::string a = LayOutHeadless(Hymn(), o).json;
    EXPECT_EQ(LayOutHeadless(Hymn(), o).json, a);
    o.seed = 12;
    EXPECT_NE(LayOutHeadless(Hymn(), o).json, a);  // lanes are drawn at random
}

TEST_F(GoldenLayout, ImportChoosesTracksWithNotesOffThePercussionChannel) {
    midi::SongWriter w;
    w.AddTrack().Tempo(0, 120).Text(0, "conductor");
    w.AddTrack().Note(0, 0, 60, 100, 100);
    w.AddTrack().Note(0, 9, 36, 100, 100);
    // A velocity-0 note-on is no note: the first real one is off the drums.
    w.AddTrack().NoteOn(0, 9, 36, 0).Note(10, 2, 60, 100, 100).Note(20, 9, 36, 100, 10);
    midi::ReadResult r = midi::ReadSong(w.Bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ(ImportTracks(*r.song), (std::vector<int>{1, 3}));
}

TEST_F(GoldenLayout, UnreadableOrSilentSongsFailWithTheGamesMessage) {
    HeadlessLayoutOptions o;
    const HeadlessLayoutResult junk = LayOutHeadless(std::vector<uint8_t>{'n', 'o'}, o);
    EXPECT_FALSE(junk.ok);
    EXPECT_EQ(junk.message, "This file is not valid. Try another one.");
    o.tracks = std::vector<int>{5};
    const HeadlessLayoutResult silent = LayOutHeadless(Hymn(), o);
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.message,
              "There is no note to be played. Make sure you have active tracks with notes.");
}

}  // namespace
}  // namespace zv
