/*
 * Turns command-line options into a WindowRun and plays it in a window. RunInWindow checks for a
 * display, opens the window, builds the engine and its services, lets the `start` callback load a
 * scene, then loops over input, step and present. The order of its locals matters: they are
 * destroyed in reverse, so the sound hooks are cleared before the sound system goes, and the
 * window outlasts the engine drawn in it. RunWindow is the entry for a start without a command.
 */
#include "app/window_run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/args.h"
#include "app/demo_scene.h"
#include "app/desktop_sound.h"
#include "core/user_settings.h"
#include "dashboard/dashboard.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/http.h"
#include "platform/os/haptics.h"
#include "platform/os/sdl/sdl_services.h"
#include "platform/os/share.h"
#include "platform/render/sdl_window.h"
#include "shell/interface_sounds.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"

namespace zv::app {
namespace {

// Looks at the environment only; a variable set to an empty string counts as unset.
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

void ParseSize(const std::string& s, int& w, int& h) {
    size_t x = s.find('x');
    try {
        if (x == std::string::npos)
            throw std::invalid_argument("");
        size_t a = 0, b = 0;
        w = std::stoi(s.substr(0, x), &a);
        h = std::stoi(s.substr(x + 1), &b);
        // Both numbers must use up their whole part: "1280x720" has x = 4, so a must be 4 and b
        // must be 8 - 4 - 1 = 3. "1280x720p" still parses as 720 with b = 3, but 4 is needed, so
        // it is refused.
        if (a != x || b != s.size() - x - 1 || w < 16 || h < 16 || w > 8192 || h > 8192)
            throw std::invalid_argument("");
    } catch (const std::exception&) {
        // Failures of std::stoi, such as no digits or overflow, land here too and get the same
        // message.
        throw std::invalid_argument(
            "--size takes WIDTHxHEIGHT between 16 and 8192, e.g. 1280x720, not '" + s + "'");
    }
}

}  // namespace

void RefuseWindowOptions(Args& args) {
    for (const char* name : {"--frames", "--screenshot", "--size"}) {
        const bool given = args.Value(name).has_value();
        if (given)
            throw std::invalid_argument(std::string(name) + " and --headless do not go together: " +
                                        name + " is for the window");
    }
}

WindowRun ReadWindowRun(Args& args) {
    auto frames = args.Number("--frames");
    WindowRun run;
    run.screenshot = args.Value("--screenshot");
    auto size = args.Value("--size");
    // The range tests come first so that the cast to int stays in range; 2.5 casts to 2, differs
    // and is refused.
    if (frames && (*frames < 1 || *frames > 1e7 || *frames != double(int(*frames))))
        throw std::invalid_argument("--frames needs a whole number of frames, at least 1");
    if (size)
        ParseSize(*size, run.window.width, run.window.height);
    // A screenshot alone (for a bug report) is taken a second into the run.
    run.frames = frames ? int(*frames) : (run.screenshot ? 60 : 0);
    return run;
}

int RunInWindow(const WindowRun& run, const std::function<int(Engine&)>& start,
                const std::function<void(Engine&)>& afterFrame) {
    if (!HasDisplay()) {
        std::fprintf(
            stderr,
            "zorvane: no display to open the game window on; run a headless command instead, "
            "e.g. 'zorvane play --level 0 --headless --json' (see 'zorvane --help')\n");
        return 2;
    }
    std::string why;
    auto window = SdlWindow::Open(run.window, &why);
    if (!window) {
        std::fprintf(stderr, "zorvane: %s; run a headless command instead (see 'zorvane --help')\n",
                     why.c_str());
        return 2;
    }
    const int count = run.frames;
    // A counted run steps a fixed 60 Hz clock, so the same command draws the same frame.
    std::unique_ptr<Clock> clock;
    if (count > 0)
        clock = std::make_unique<FixedClock>(1.0 / 60.0);
    else
        clock = std::make_unique<WallClock>();
    Engine engine(std::move(clock), run.seed);
    net::HttpClient http(engine);
    os::Haptics::Instance().SetDevice(os::MakeGamepadRumble());
    os::ShareService::SetClipboard(os::MakeSdlClipboard());
    std::unique_ptr<audio::SoundSystem> sound = OpenDesktopSound();
    if (sound) {
        audio::SoundSystem::Install(sound.get());
        ShellAudio::Current().interfaceSink = sound->InterfaceSink();
        // The lambda keeps a bare pointer, good only until SoundReset clears the hooks.
        ShellAudio::Current().setMasterVolume = [s = sound.get()](float v) {
            s->SetMasterVolume(v);
        };
        UserSettings::SetDevices(MakeDesktopDevices(*sound));
    }
    // Whatever way the run ends, the shell's sound hooks must not outlive the sound system.
    struct SoundReset {
        // Runs on every return below, and also when an exception unwinds; declared after `sound`,
        // it goes first.
        ~SoundReset() {
            ShellAudio::Reset();
            audio::SoundSystem::Install(nullptr);
        }
    } soundReset;
    // Runs before drawing is subscribed, so a refused start draws no frame through `onRender`.
    if (int code = start(engine))
        return code;
    Subscription draw = engine.onRender.Subscribe([&] { window->RenderFrame(engine); });
    for (int n = 0; count == 0 || n < count; ++n) {
        // Closing the window ends a counted run early too; the screenshot below is still taken.
        if (!window->PumpEvents(engine.input()))
            break;
        engine.Step();
        window->Present();
        if (afterFrame)
            afterFrame(engine);
    }
    if (run.screenshot) {
        if (!window->SaveScreenshot(*run.screenshot)) {
            std::fprintf(stderr, "zorvane: cannot write the screenshot to %s\n",
                         run.screenshot->c_str());
            return 1;
        }
        std::printf("screenshot: %s\n", run.screenshot->c_str());
    }
    log::Info("frames drawn: " + std::to_string(engine.time().frameCount) +
              ", draw calls in the last: " + std::to_string(window->stats().drawCalls()));
    return 0;
}

int RunWindow(Args& global, bool headless) {
    if (headless)
        RefuseWindowOptions(global);
    const WindowRun run = ReadWindowRun(global);
    const bool demo = global.Flag("--demo");
    // A word that names no command is a mistake, never a quiet start of the window.
    if (const std::vector<std::string> left = global.Positional(); !left.empty())
        throw std::invalid_argument("unknown command '" + left.front() + "'");
    // Reached only when the options and words are valid, so a mistake in them throws first;
    // `--headless` without a command then ends with 2.
    if (headless) {
        std::fprintf(
            stderr,
            "zorvane: no display to open the game window on; run a headless command instead, "
            "e.g. 'zorvane play --level 0 --headless --json' (see 'zorvane --help')\n");
        return 2;
    }
    return RunInWindow(run, [demo](Engine& engine) {
        if (demo) {
            RegisterDemoScene(engine);
            engine.LoadScene(kDemoScene);
        } else {
            RegisterGameScenes(engine);
            engine.LoadScene(scenes::kBootstrap);
        }
        // Zero tells RunInWindow to go on to the frame loop.
        return 0;
    });
}

}  // namespace zv::app
