// Turns a parsed song into a Standard MIDI File (format 1, the tracks in the song's order with
// the tempo map on the first), and measures what the game will make of its melody.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "song.h"

namespace zv::songc {

std::vector<uint8_t> CompileSong(const Song& song);

// What the track layout keeps of the melody (track 0): one note per instant, then notes closer
// than the control scheme's minimum interval to the previous kept one dropped.
struct MelodyStats {
    size_t notes = 0;           // one per instant
    double notesPerSecond = 0;  // over the span from the first to the last note
    double shortestGapMs = 0;
    size_t keptAt100Ms = 0;  // zig-zag spacing
    size_t keptAt500Ms = 0;  // tap and swipe spacing
};
MelodyStats MeasureMelody(const Song& song, double speed = 1.0);

// One line of songs.tsv for `fileName` (the .mid), without the newline.
std::string TsvRow(const Song& song, const std::string& fileName);
std::string TsvHeader();

}  // namespace zv::songc
