// The built-in songs' source form: a small text notation (assets/songs/README.md) parsed into
// timed notes per track. The compiler turns a Song into a Standard MIDI File; the parser only
// checks and expands the text, reporting the first fault with its line and column.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::songc {

constexpr int kTicksPerQuarter = 480;
constexpr int kDrumChannel = 10;  // 1-based, as the text writes it

struct Note {
    int64_t tick = 0;
    int key = 60;
    int velocity = 90;
    int64_t length = 0;  // ticks the note sounds, after the gate
    int line = 0;        // where the note was written, for later checks
};

struct TrackDef {
    std::string name;
    int program = -1;  // -1: no program change (drums keep the standard kit)
    int channel = 1;   // 1-16
    int volume = 100;
    int pan = 64;
    int line = 0;
    std::vector<Note> notes;  // in time order
    int64_t endTick = 0;      // where the track's last note or rest ends
};

struct TempoChange {
    int64_t tick = 0;
    double bpm = 120;
};

struct KeySignature {
    int sharps = 0;  // negative: flats
    bool minor = false;
};

struct Song {
    std::string title;
    std::string origin;
    std::vector<std::string> genres;  // names of the catalogue's genre sections
    std::string difficulty = "MEDIUM";
    std::string mode = "DEFAULT";
    int numerator = 4;
    int denominator = 4;
    int64_t pickupTicks = 0;
    std::optional<KeySignature> key;
    std::vector<TempoChange> tempos;  // sorted by tick, the first at tick 0
    std::vector<TrackDef> tracks;     // file order: the first is the melody

    int64_t BarTicks() const { return int64_t(kTicksPerQuarter) * 4 * numerator / denominator; }
    int64_t EndTick() const;
    // Seconds from the start to `tick`, following the tempo changes.
    double SecondsAt(int64_t tick) const;
    double DurationSeconds() const { return SecondsAt(EndTick()); }
};

// A fault in the song text. what() reads "<source>:<line>:<column>: <message>".
class SongError : public std::runtime_error {
  public:
    SongError(std::string source, int line, int column, std::string message);
    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& message() const { return message_; }

  private:
    int line_;
    int column_;
    std::string message_;
};

// Throws SongError on the first fault. `source` names the text in messages.
Song ParseSong(std::string_view text, std::string_view source = "song");
Song ParseSongFile(const std::string& path);

// Ticks of a duration such as "4", "8.", "8t" or "2+8"; nullopt when it is not one.
std::optional<int64_t> ParseDuration(std::string_view text);
// MIDI key of a pitch such as "C4" (60), "F#3" or "Bb-1"; nullopt when it is not one.
std::optional<int> ParsePitch(std::string_view text);
// MIDI key of a drum name such as "kick" or "hat"; nullopt when it is not one.
std::optional<int> DrumKey(std::string_view name);

}  // namespace zv::songc
