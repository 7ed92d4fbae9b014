/*
 * Keeps the data and asset folders as two replaceable values for the whole process. The data
 * folder is worked out from the environment when first asked for.
 */
#include "platform/engine/paths.h"

#include <cstdlib>

#ifndef ZORVANE_ASSET_DIR
#define ZORVANE_ASSET_DIR "assets"
#endif

namespace zv::paths {
namespace {
std::filesystem::path& dataDir() {
    static std::filesystem::path d;
    return d;
}
std::filesystem::path& assetDir() {
    static std::filesystem::path d = ZORVANE_ASSET_DIR;
    return d;
}
}  // namespace

std::filesystem::path DefaultDataDir() {
    // A variable set to the empty string counts as unset, so the next choice is tried.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "zorvane";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "zorvane";
    return std::filesystem::current_path() / ".zorvane";
}

const std::filesystem::path& DataDir() {
    auto& d = dataDir();
    if (d.empty())
        d = DefaultDataDir();
    // The error code keeps a failed creation from throwing; the path is returned either way.
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    return d;
}

void SetDataDir(const std::filesystem::path& dir) {
    dataDir() = dir;
}

const std::filesystem::path& AssetDir() {
    return assetDir();
}
void SetAssetDir(const std::filesystem::path& dir) {
    assetDir() = dir;
}

}  // namespace zv::paths
