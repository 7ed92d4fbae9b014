// The built-in catalogue: the level records in play order, packaged as a JSON asset with
// the songs beside it. LevelGroupController loads the asset the remote song-list switch
// picks, once per run, and applies the remote price multiplier; the authoring operations
// keep the asset's keys, durations, free flags and extras right.
#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "platform/engine/task.h"

namespace zv {

namespace midi {
struct Song;
}

// Song references in an asset (`file.path`) are relative to the asset's own folder, so an
// asset and its songs can be moved together ("../songs/ode_to_joy.mid").
struct LevelGroup {
    std::vector<LevelInfo> levelInfos;
    // The asset's text as read, so that a rewrite keeps the members this version does not
    // know; not part of the record.
    std::string sourceText;

    template <class V>
    void Fields(V& v) {
        v("levelInfos", levelInfos);
    }

    // The index of the record with this key, or -1.
    int IndexOf(const std::string& localId) const;

    // --- authoring (run while preparing the asset, never in the game)
    // Gives every record whose key an earlier record already holds a new key; returns how
    // many were repaired.
    int Validate();
    // Durations and free flags from the songs. False when it stopped at a record without
    // song data (earlier records are updated by then).
    bool UpdateDurations();
    // Logs every record without a song; changes nothing. Returns how many there were.
    int UpdateLevelInfos();
    // Durations and the jetpack analysis; false when it stopped as UpdateDurations does.
    bool UpdateExtras();
    // Logs every record whose enumerations or speeds are out of range; returns how many.
    int CheckRanges() const;
};

// Reads an asset and the bytes of every song it references. A reference that cannot be
// read leaves that record's bytes empty (the path is kept). Throws std::runtime_error when
// the asset itself cannot be read or is not a catalogue.
LevelGroup ReadLevelGroup(const std::filesystem::path& asset);
// Writes the asset (the records' JSON; song bytes stay in their files) by way of a
// temporary file, so a failed write leaves the old asset. Members of the asset as read that
// the records do not know are kept. Throws std::runtime_error.
void WriteLevelGroup(const LevelGroup& group, const std::filesystem::path& asset);

// Songs shorter than this are free from the start.
inline constexpr float kRewardedFromSeconds = 35.f;

// The song's length in seconds with note-offs left out: the time of its last other event.
double SongSeconds(const midi::Song& song);
// The jetpack analysis of one song: empty, or JETPACK when it has a long mid-air stretch
// between its star marks.
std::vector<LevelExtra> JetpackExtras(const midi::Song& song, std::span<const int> activeTracks);

class LevelGroupController {
  public:
    // The loaded catalogue; empty until a load succeeds.
    static inline LevelGroup levelGroup;

    // Loads the asset LevelGroupRef() names, on the current engine; the task yields true
    // once the catalogue is in levelGroup. A failure yields false and is not retried.
    static Task<bool> LoadLevelGroupAsync();

    // The primary or alternate asset, as the remote song-list switch says.
    static std::filesystem::path LevelGroupRef();
    // The two assets (the shared references set them); empty paths mean the shipped ones.
    static void SetLevelGroupRefs(std::filesystem::path primary, std::filesystem::path alternate);
    static std::filesystem::path DefaultRef(bool alternate);

    // Forgets the catalogue, the runner and the references (tests).
    static void Reset();

  private:
    static inline std::filesystem::path levelGroupRef_;
    static inline std::filesystem::path levelGroupRefA_;
};

// The shipped assets' names under the asset folder's "catalogue".
inline constexpr const char* kPrimaryCatalogue = "levels.json";
inline constexpr const char* kAlternateCatalogue = "levels_alternate.json";

}  // namespace zv
