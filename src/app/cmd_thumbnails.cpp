// `zorvane thumbnails DIR`: draws every character of both sets and writes the selector's
// button images ("i.png", "cat_i.png") into DIR. Needs a display (Xvfb will do).
#include <cstdio>
#include <string>

#include "app/args.h"
#include "app/thumbnail_render.h"
#include "platform/render/sdl_window.h"

namespace zv::app {

int RunThumbnails(Args& args) {
    args.Flag("--headless");
    const std::vector<std::string> dirs = args.Positional();
    if (dirs.size() != 1)
        throw std::invalid_argument("thumbnails needs one folder to write into");
    WindowOptions o;
    o.title = "Zorvane thumbnails";
    o.width = o.height = kThumbnailSize;
    o.hidden = true;
    o.vsync = false;
    o.highDpi = false;
    o.resizable = false;
    std::string why;
    auto window = SdlWindow::Open(o, &why);
    if (!window) {
        std::fprintf(stderr, "zorvane: thumbnails need a display: %s\n", why.c_str());
        return 1;
    }
    const ThumbnailResult r = RenderThumbnails(
        *window, dirs[0], [](const auto& file) { std::printf("%s\n", file.c_str()); });
    if (!r.error.empty()) {
        std::fprintf(stderr, "zorvane: %s\n", r.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace zv::app
