// The character button images: every character of both sets drawn through the game's
// renderer in a small hidden window and written as "i.png" and "cat_i.png".
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zv {
class SdlWindow;
}

namespace zv::app {

// Three times the selector's 64-point button image.
inline constexpr int kThumbnailSize = 192;

// Draws each character into `window` (which should be kThumbnailSize square) and writes the
// files into `dir`, which is created. Returns the files written; on failure the error and
// what was written so far. `progress` hears each file.
struct ThumbnailResult {
    std::vector<std::filesystem::path> files;
    std::string error;
};
ThumbnailResult RenderThumbnails(
    SdlWindow& window, const std::filesystem::path& dir,
    const std::function<void(const std::filesystem::path&)>& progress = {});

}  // namespace zv::app
