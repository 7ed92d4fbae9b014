// The windowed run shared by the bare window and `zorvane play`: the window, desktop sound,
// HTTP, haptics and clipboard around an engine, stepped until the window closes or for a
// counted number of frames on a fixed clock, with the last frame kept as a PNG on request.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/render/sdl_window.h"

namespace zv {
class Engine;
}

namespace zv::app {

class Args;

struct WindowRun {
    WindowOptions window;
    int frames = 0;  // 0: until the window is closed
    std::optional<std::string> screenshot;
    uint64_t seed = 1;  // the engine's random source
};

// Takes --frames, --screenshot and --size from `args`.
WindowRun ReadWindowRun(Args& args);
// std::invalid_argument when `args` has one of those: a headless run has no window.
void RefuseWindowOptions(Args& args);

// Opens the window and runs. `start` loads the first scene once the services are in place and
// returns 0 to go on or an exit code to stop; `afterFrame` runs after every frame. Returns
// the exit code (2 when no window can be had).
int RunInWindow(const WindowRun& run, const std::function<int(Engine&)>& start,
                const std::function<void(Engine&)>& afterFrame = {});

}  // namespace zv::app
