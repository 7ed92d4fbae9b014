// zorvane-songc: compiles the built-in songs' text form into Standard MIDI Files.
//   zorvane-songc SONG.song -o OUT.mid   compile one song
//   zorvane-songc --info SONG.song...    check songs and show what the melody gives the game
//   zorvane-songc --tsv SONG.song...     the catalogue's song table on stdout
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "compile.h"
#include "song.h"

namespace {

// Returns 2 for main to use as the exit code of a bad command line; a song or file that fails
// gives 1.
int Usage() {
    std::cerr << "usage: zorvane-songc SONG.song -o OUT.mid\n"
                 "       zorvane-songc --info SONG.song...\n"
                 "       zorvane-songc --tsv SONG.song...\n";
    return 2;
}

void PrintInfo(const std::string& path, const zv::songc::Song& song) {
    // Piano-tiles levels play slower, which spreads their notes.
    auto m = zv::songc::MeasureMelody(song, song.mode == "PIANO_TILES" ? 0.85 : 1.0);
    size_t notes = 0;
    for (const auto& t : song.tracks)
        notes += t.notes.size();
    std::printf(
        "%s: %zu tracks, %zu notes, %.1f s | melody %zu notes, %.2f/s, shortest gap %.0f ms, "
        "kept at 100 ms %zu, at 500 ms %zu | %s %s\n",
        path.c_str(), song.tracks.size(), notes, song.DurationSeconds(), m.notes, m.notesPerSecond,
        m.shortestGapMs, m.keptAt100Ms, m.keptAt500Ms, song.difficulty.c_str(), song.mode.c_str());
    // EndTick is the latest end among the tracks, so the longest one never warns. An early end is
    // only reported here; the song still compiles.
    for (const auto& t : song.tracks) {
        if (t.endTick != song.EndTick())
            std::printf("  warning: track '%s' ends %.2f quarters before the song\n",
                        t.name.c_str(),
                        double(song.EndTick() - t.endTick) / zv::songc::kTicksPerQuarter);
    }
    // Errors go to stderr, so flushing after each song keeps its report ahead of an error in a
    // later one.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    try {
        if (args[0] == "--info" || args[0] == "--tsv") {
            if (args.size() < 2)
                return Usage();
            if (args[0] == "--tsv")
                std::cout << zv::songc::TsvHeader() << '\n';
            // The first song that fails to parse throws out of the loop: output for the songs
            // before it stands, and later ones are not read.
            for (size_t i = 1; i < args.size(); ++i) {
                zv::songc::Song song = zv::songc::ParseSongFile(args[i]);
                if (args[0] == "--info") {
                    PrintInfo(args[i], song);
                } else {
                    // songs/waltz.song becomes waltz.mid, without its folder.
                    std::string mid = std::filesystem::path(args[i]).stem().string() + ".mid";
                    std::cout << zv::songc::TsvRow(song, mid) << '\n';
                }
            }
            return 0;
        }
        if (args.size() != 3 || args[1] != "-o")
            return Usage();
        // Parse and compile before opening the output: trunc empties an existing file, and a song
        // with errors must leave it as it was.
        zv::songc::Song song = zv::songc::ParseSongFile(args[0]);
        std::vector<uint8_t> bytes = zv::songc::CompileSong(song);
        std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes the buffer, so a write that fails only then, as on a full disk, still
        // shows in the state tested next.
        out.close();
        if (!out) {
            std::cerr << "zorvane-songc: cannot write " << args[2] << '\n';
            return 1;
        }
        return 0;
    } catch (const zv::songc::SongError& e) {
        // Caught ahead of std::exception, its base. The text already starts with the source, line
        // and column, so no program name is added.
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "zorvane-songc: " << e.what() << '\n';
        return 1;
    }
}
