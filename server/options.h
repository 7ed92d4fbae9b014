// How an operator sets up zorvane-levels: built-in defaults, then a JSON config file,
// then the command line.
#pragma once
#include <filesystem>
#include <string>

#include "server/service.h"

namespace zv::server {

struct ServerConfig {
    ServiceOptions service;
    std::string db;  // SQLite file path or PostgreSQL connection string
};

// Defaults: 127.0.0.1:8780, SQLite "zorvane-levels.db" and the bucket folder "bucket"
// beside the program in `programDir`.
ServerConfig DefaultConfig(const std::filesystem::path& programDir);

// Applies a config file's members ("listen", "db", "bucket", "remoteSettings",
// "maxBodyBytes", "maxMidiBytes", "pageSize", "trendingDays", "playWindowSeconds",
// "threads", "catalogue", "writesPerMinute", "requestDeadlineMs"); relative paths are taken from
// the file's folder. Throws std::runtime_error.
void ApplyConfigFile(const std::filesystem::path& file, ServerConfig& config);

// Takes the built-in levels of a catalogue file ({"levelInfos": [...]}, songs relative to
// its folder) as boards that take scores, each with the ceiling its song allows. Throws
// std::runtime_error, also for a song the game's reader refuses.
void LoadCatalogue(const std::filesystem::path& file, ServiceOptions& options);

// "HOST:PORT"; throws std::invalid_argument.
void ApplyListen(const std::string& listen, ServiceOptions& options);

}  // namespace zv::server
