// zorvane: the game with no arguments, or one of the headless subcommands.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "app/args.h"
#include "core/calendar.h"
#include "core/guid.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"

namespace zv::app {

int RunWindow(Args& global, bool headless);

int RunVersion(Args&) {
    std::printf("zorvane %s\n", ZORVANE_VERSION);
    return 0;
}

namespace {

// The one place the game's calendar (file names, time stamps) meets the device clock.
void InstallDeviceClock() {
    zv::calendar::SetSource([] {
        std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        std::tm local{};
        localtime_r(&t, &local);
        return zv::calendar::Instant{int64_t(t), int32_t(local.tm_gmtoff)};
    });
}

void PrintHelp() {
    std::printf(
        "Zorvane %s: a rhythm runner; songs are MIDI files, their notes become the track.\n\n"
        "usage: zorvane [--data-dir DIR] [--config FILE] [--headless] [COMMAND ...]\n"
        "       zorvane [--frames N] [--screenshot FILE.png] [--size WxH]\n\n"
        "With no command the game opens its window.\n\n"
        "options:\n"
        "  --help           this text\n"
        "  --version        the version\n"
        "  --data-dir DIR   keep the profile, levels and logs in DIR\n"
        "                   (default $XDG_DATA_HOME/zorvane, else ~/.local/share/zorvane)\n"
        "  --config FILE    deployment settings (addresses, links, keys) from FILE\n"
        "                   instead of settings.json in the data folder\n"
        "  --headless       never open a window\n"
        "  --demo           show the look of a run (a demo track) instead of the game\n"
        "  --frames N       run N frames in the window, then quit\n"
        "  --screenshot FILE.png\n"
        "                   write the last frame as PNG (after 60 frames unless --frames)\n"
        "  --size WxH       window size in screen points (default 1280x720)\n\n"
        "commands:\n",
        ZORVANE_VERSION);
    for (const Command& c : Commands())
        std::printf("  %-44s %s\n", c.usage, c.summary);
}

}  // namespace
}  // namespace zv::app

int main(int argc, char** argv) {
    using namespace zv::app;
    std::vector<std::string> words(argv + 1, argv + argc);
    try {
        Args global(words);
        if (global.Flag("--help") || global.Flag("-h")) {
            PrintHelp();
            return 0;
        }
        if (global.Flag("--version"))
            return RunVersion(global);
        if (auto dir = global.Value("--data-dir"))
            zv::paths::SetDataDir(*dir);
        if (auto config = global.Value("--config"))
            zv::Settings::SetConfigFile(*config);
        zv::log::SetFile(zv::paths::DataDir() / "zorvane.log");
        InstallDeviceClock();
        // New level ids must differ from run to run; the game's own seeded source is for play.
        std::random_device entropy;
        zv::SeedGuids((uint64_t(entropy()) << 32) ^ entropy());

        // The first word that is a command name picks the command; the rest are its arguments.
        for (size_t i = 0; i < words.size(); ++i) {
            for (const Command& c : Commands()) {
                if (words[i] != c.name)
                    continue;
                std::vector<std::string> rest(words.begin(), words.begin() + i);
                rest.insert(rest.end(), words.begin() + i + 1, words.end());
                Args args(rest);
                args.Value("--data-dir");
                args.Value("--config");
                return c.run(args);
            }
        }
        bool headless = global.Flag("--headless");
        return RunWindow(global, headless);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "zorvane: %s (see 'zorvane --help')\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane: %s\n", e.what());
        return 1;
    }
}
