// The built-in songs' loudness trims: `zorvane catalogue loudness` renders every song offline
// and writes the gain that brings it to one common loudness into "song_gains.tsv" beside the
// catalogue; the play scene hands the song's gain to the sound system.
#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "core/level_info.h"

namespace zv {

// The loudness every built-in song is brought to (gated mean power, dB of full scale), and
// how far a song may stray from it.
inline constexpr double kSongLoudnessTargetDb = -26;
inline constexpr double kSongLoudnessToleranceDb = 1.5;
// The highest sample a trimmed song may reach, so nothing clips on the way to the speaker.
inline constexpr double kSongPeakCeilingDb = -1;
// The most a quiet song is raised; the song's synthesizer keeps this much headroom.
inline constexpr double kMaxSongGainDb = 12;
inline constexpr const char* kSongGainFile = "song_gains.tsv";

// Gains in dB by song file name ("frere_jacques.mid"); an unreadable table is empty, and a
// row that is not a name and a gain up to kMaxSongGainDb is logged and skipped.
std::map<std::string, double> ReadSongGains(const std::filesystem::path& table);
void WriteSongGains(const std::filesystem::path& table, const std::map<std::string, double>& gains,
                    const std::string& note);

// The factor to play `level`'s song at, against its plain rendering: its gain when it is a
// built-in song of the shipped table (read once), else 1.
float SongGain(const LevelInfo& level);

}  // namespace zv
