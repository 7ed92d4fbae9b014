// The window the window tests draw into: hidden, unscaled, fixed size, no vsync, on a
// private Xvfb display started by the caller.
#pragma once
#include <memory>
#include <string>

#include "platform/render/sdl_window.h"

namespace zv::testing {

inline std::unique_ptr<SdlWindow> OpenTestWindow(int width, int height, std::string* why) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    o.highDpi = false;
    o.resizable = false;
    return SdlWindow::Open(o, why);
}

}  // namespace zv::testing
