// The Picks list: a file in the storage bucket that operators edit with
// `zorvane-levels picks add|remove ID`, served to the game as a level list.
#pragma once
#include <filesystem>
#include <string>

#include "core/service_records.h"
#include "server/store.h"

namespace zv::server {

// bucket/caches/picks.json, the object the bucket's "caches%2Fpicks.json" names.
std::filesystem::path PicksFile(const std::filesystem::path& bucket);
// The list; empty when the file does not exist. Throws std::runtime_error on a bad file.
UserLevelsResponse ReadPicks(const std::filesystem::path& bucket);
// Replaces the file in one rename, so readers see the old list or the new one.
void WritePicks(const std::filesystem::path& bucket, const UserLevelsResponse& picks);

// Adds the published level `id` (without its song) at the end, or refreshes its entry;
// removes it. Each returns what it did, for the operator; throws std::runtime_error when
// the level is unknown or the file cannot be written.
std::string AddPick(LevelStore& store, const std::filesystem::path& bucket, const std::string& id);
std::string RemovePick(const std::filesystem::path& bucket, const std::string& id);

}  // namespace zv::server
