// Shared pieces of the level service tests: small MIDI songs, level records to publish,
// and a throwaway PostgreSQL cluster when this machine can start one.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "server/store.h"

namespace zv::server::testing {

// The clock of every server test (seconds since 1970).
constexpr int64_t kNow = 1798416000;

// A format-0 Standard MIDI File with `notes` quarter notes.
std::vector<uint8_t> SmallSong(int notes = 4);
// A publishable editor level with that song.
LevelInfo EditorLevel(const std::string& id, const std::string& name = "Song");

// A connection string to a private PostgreSQL cluster started once per test process, or
// empty with `why` set when it cannot be started here.
std::string PostgresConnInfo(std::string& why);

// The database of a backend ("sqlite": a file in `dir`; "postgres": the private cluster with
// its tables dropped), or empty with `why` set when it is not available here.
std::string BackendDb(const std::string& backend, const std::filesystem::path& dir,
                      std::string& why);

}  // namespace zv::server::testing
