// What the subcommands share: the per-command help, the checks every command makes the same
// way (files, speed, tracks) and the catalogue loaded on a headless engine.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/args.h"

namespace zv {
class Engine;
namespace midi {
struct Song;
}
}  // namespace zv

namespace zv::app {

inline constexpr int kHelpWidth = 80;

// The command `name` of the table, or null.
const Command* FindCommand(const std::string& name);
// `zorvane --help` and `zorvane help COMMAND` (also `COMMAND --help`).
void PrintHelp();
void PrintCommandHelp(const Command& c);

// `--speed X`, the same bounds for every command: above 0 and at most kMaxSpeed.
inline constexpr double kMaxSpeed = 16;
std::optional<double> ReadSpeed(Args& args);

// std::runtime_error naming `path` when it is missing or a folder.
void RequireFile(const std::string& path);
// The bytes of a file the player named; std::runtime_error naming it when it is missing or
// cannot be read.
std::vector<uint8_t> ReadNamedFile(const std::string& path);
// std::invalid_argument when `tracks` names a track `song` does not have.
void CheckTracks(const midi::Song& song, const std::vector<int>& tracks);

// The catalogue as the game loads it, on `engine`; false when it cannot be loaded.
bool LoadCatalogue(Engine& engine);

// "DEFAULT", "PIANO_TILES", ...: the names --mode reads.
std::string ModeName(int mode);

}  // namespace zv::app
