// Lays a song out the way the play scene does, with no window and no sound: a level
// controller on its own engine, a profile given by the caller, and the laid-out track as JSON.
// The `layout` command and the scenario tests use it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/enums.h"
#include "platform/midi/song.h"

namespace zv {

class Engine;
class LevelController;
struct LevelInfo;
struct UserSettingsData;
namespace midi {
class SongPlayer;
}

struct HeadlessLayoutOptions {
    LevelMode mode = LevelMode::Default;
    std::optional<std::vector<int>> tracks;  // none: the tracks an import would choose
    int completes = 0;                       // the profile's completed levels
    bool autopilot = false;
    bool backgroundTracks = false;  // the profile's background-tracks switch
    float speed = 1;                // the level's speed
    uint64_t seed = 1;
    bool json = true;  // false: the summary only
};

// What a person reads of a layout.
struct HeadlessLayoutSummary {
    size_t planes = 0, simplified = 0, background = 0;
    size_t stars = 0, diamonds = 0, gates = 0;
    bool flight = false;
    int averageTempo = 0;
    float effectiveUnitsPerTick = 0;
    int controlType = 0;
};

struct HeadlessLayoutResult {
    bool ok = false;
    std::string message;  // the player's message when not ok
    std::string json;     // with options.json
    HeadlessLayoutSummary summary;
};

// The tracks an import makes playable: those whose first note-on is not on the percussion
// channel (10, 1-based).
std::vector<int> ImportTracks(const midi::Song& song);
// The title of a song played from a file: the name of its first track (the sequence name),
// else the file's name without its folder and extension.
std::string ImportTitle(const midi::Song* song, std::string_view path);

// A mode by its name ("PIANO_TILES" or "PianoTiles"), or by the control scheme it brings ("Tap",
// "ZigZag", "BeatSwipe", "Default"); case and underscores do not matter.
std::optional<LevelMode> ParseLayoutMode(std::string_view name);
// The same for the command line: std::invalid_argument naming the modes when `name` is none.
LevelMode RequireLayoutMode(std::string_view name);

HeadlessLayoutResult LayOutHeadless(std::span<const uint8_t> bytes,
                                    const HeadlessLayoutOptions& options);

// The play scene's start-up sequence for `level` on `engine`, without the character and the
// scene's other parts: the controller on an object of its own, its song loaded (not yet laid
// out). `profile` and `player` must outlive the controller.
LevelController& StartLevelHeadless(Engine& engine, const LevelInfo& level,
                                    UserSettingsData& profile, midi::SongPlayer& player);

// {"averageTempo", "effectiveUnitsPerTick", "controlType", "simplified", "planes", "regions",
// "background", "rewards"}, in that order; numbers in their shortest exact form.
std::string LayoutJson(const LevelController& controller);

}  // namespace zv
