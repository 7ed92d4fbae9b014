// Every shipped song source compiles, is playable, and matches the committed .mid and table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "compile.h"
#include "platform/midi/reader.h"
#include "song.h"

namespace zv::songc {
namespace {

namespace fs = std::filesystem;

fs::path SongsDir() {
    return ZV_SONGS_DIR;
}

std::vector<fs::path> Sources() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(SongsDir() / "src"))
        if (e.path().extension() == ".song")
            out.push_back(e.path());
    // Directory order is unspecified; sorting fixes the order of the rows that the song table test
    // expects.
    std::sort(out.begin(), out.end());
    return out;
}

// A missing file reads as an empty string and so fails the comparisons below as a stale one does.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SongAssets, EverySourceCompilesToAPlayableSongOfTheRightLength) {
    std::vector<fs::path> sources = Sources();
    EXPECT_GE(sources.size(), 20u);
    std::map<std::string, int> modes;
    for (const fs::path& p : sources) {
        // Adds the source's name to each failure in this round. A failed ASSERT still ends the
        // whole test, so the sources after it go unchecked.
        SCOPED_TRACE(p.filename().string());
        Song song;
        ASSERT_NO_THROW(song = ParseSongFile(p.string()));
        ASSERT_GE(song.tracks.size(), 2u) << "melody and accompaniment";
        EXPECT_EQ(song.tracks[0].channel, 1) << "the melody plays on channel 1";
        EXPECT_FALSE(song.tracks[0].notes.empty());
        EXPECT_GE(song.DurationSeconds(), 25.0);
        EXPECT_LE(song.DurationSeconds(), 200.0);
        ++modes[song.mode];
        // Piano-tiles levels play at 0.85 speed and drop notes closer than 500 ms.
        if (song.mode == "PIANO_TILES") {
            MelodyStats m = MeasureMelody(song, 0.85);
            // At least 90 % of the notes must survive, in whole numbers: 45 of 50 passes with 450
            // against 450, 44 fails with 440.
            EXPECT_GE(m.keptAt500Ms * 10, m.notes * 9) << "too dense for piano tiles";
        }
        if (song.mode == "ZIG_ZAG") {
            MelodyStats m = MeasureMelody(song);
            EXPECT_EQ(m.keptAt100Ms, m.notes) << "notes closer than 100 ms vanish in zig-zag";
        }

        // The comparison is byte for byte, so any change in the compiler's output calls for
        // rebuilding the committed files.
        std::vector<uint8_t> bytes = CompileSong(song);
        fs::path mid = SongsDir() / (p.stem().string() + ".mid");
        std::string committed = ReadAll(mid);
        EXPECT_TRUE(committed == std::string(bytes.begin(), bytes.end()))
            << mid << " is missing or stale: run tools/songc/build_songs.sh";

        // What the game loads: the melody track's notes are playable, the length agrees.
        midi::ReadResult read = midi::ReadSong(bytes);
        ASSERT_TRUE(read) << read.error;
        EXPECT_EQ(read.song->trackCount, int(song.tracks.size()));
        // The two lengths are computed separately, so they may differ by up to a millisecond.
        EXPECT_NEAR(read.song->durationMs, song.DurationSeconds() * 1000, 1.0);
        size_t playable = 0;
        for (const midi::NoteEvent& e : read.song->events)
            if (e.Track == 0 && e.Command == midi::kNoteOn && e.Velocity > 0 && e.Length > 0)
                ++playable;
        EXPECT_EQ(playable, song.tracks[0].notes.size());
    }
    // A mode that no song uses is inserted as 0 here and fails the check.
    EXPECT_GE(modes["PIANO_TILES"], 1);
    EXPECT_GE(modes["ZIG_ZAG"], 1);
}

TEST(SongAssets, TheSongTableListsEverySongAsItsSourceSays) {
    std::ostringstream expected;
    // Header first, then one row per source in sorted order, so a row out of place fails too. The
    // file name comes from the source's stem: fur_elise.song is listed as fur_elise.mid.
    expected << TsvHeader() << '\n';
    for (const fs::path& p : Sources())
        expected << TsvRow(ParseSongFile(p.string()), p.stem().string() + ".mid") << '\n';
    EXPECT_EQ(ReadAll(SongsDir() / "songs.tsv"), expected.str())
        << "songs.tsv is stale: run tools/songc/build_songs.sh";
}

}  // namespace
}  // namespace zv::songc
