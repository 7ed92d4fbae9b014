// The rules by which the player's own levels are made: a new level from the starting song,
// an import from a MIDI file (its cleaned name, its playable tracks, the long-song limit),
// the base-36 time id made unique on the device. The file list, the editor and the
// `zorvane import` command all create levels through here.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/level_info.h"
#include "platform/midi/song.h"

namespace zv {

class LocalLevelGroup;

namespace editor {

inline constexpr double kMaxDurationMs = 100000;
inline constexpr const char* kInvalidFileMessage = "This file is not valid. Try another one.";
inline constexpr const char* kLongSongQuestion =
    "THIS SONG IS LONG. LIMIT TO {0} SECONDS SO PLAYERS CAN FINISH IT?";

// The long-song question with its number filled in.
std::string LongSongQuestion();

// The file name without folder and extension, cleaned of bracketed parts, separators and
// lower-case web-site names. May be empty.
std::string CleanFileName(const std::filesystem::path& file);
// Tracks whose first note-on exists and is not on the percussion channel.
std::vector<int> PlayableTracks(const midi::Song& song);

// A picked file, checked: the parsed song or the reason it is refused.
struct ImportFile {
    std::vector<uint8_t> bytes;
    std::shared_ptr<midi::Song> song;
    std::string error;  // what the player is told; detail holds the reader's words
    std::string detail;
    bool ok() const { return song != nullptr; }
    // Longer than the limit: the player is asked whether to cut it.
    bool IsLong() const { return song && song->durationMs > kMaxDurationMs; }
};
ImportFile ReadImportFile(const std::filesystem::path& file);
ImportFile CheckImportBytes(std::vector<uint8_t> bytes);

// The record fields shared by new and imported levels, stamped at `now`; the id is the
// time id, moved on past any id already on the device.
LevelInfo NewLevelRecord(const std::vector<uint8_t>& startingSong, calendar::Instant now,
                         const LocalLevelGroup& group);
LevelInfo ImportLevelRecord(const std::filesystem::path& file, const ImportFile& import,
                            calendar::Instant now, const LocalLevelGroup& group);

// Appends the record to the loaded group and saves it; returns the stored record.
LevelInfo& AddLocalLevel(LevelInfo level);
// Removes the level (by local id) from the loaded group and saves it; false when absent.
bool DeleteLocalLevel(const LevelInfo& level);
// The levels newest first (createdAt as text, descending).
std::vector<const LevelInfo*> LevelsNewestFirst(const LocalLevelGroup& group);
// The level with this id (or local id) in the loaded group, or null.
LevelInfo* FindLocalLevel(const std::string& id);

// The starting song of a new level, from the asset folder (empty when missing).
std::vector<uint8_t> StartingSongBytes();

}  // namespace editor
}  // namespace zv
