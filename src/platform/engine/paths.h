// Where the player's data lives: $XDG_DATA_HOME/zorvane, else ~/.local/share/zorvane,
// unless --data-dir moved it.
#pragma once
#include <filesystem>

namespace zv::paths {

std::filesystem::path DefaultDataDir();
// The data folder in use; created on first use.
const std::filesystem::path& DataDir();
void SetDataDir(const std::filesystem::path& dir);
// The folder of shipped assets (catalogue, songs, shaders).
const std::filesystem::path& AssetDir();
void SetAssetDir(const std::filesystem::path& dir);

}  // namespace zv::paths
