// zorvane: the game with no arguments, or one of the headless subcommands.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "app/args.h"
#include "app/cli.h"
#include "core/calendar.h"
#include "core/guid.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"

#ifndef ZORVANE_INSTALLED_ASSETS
#define ZORVANE_INSTALLED_ASSETS "../share/zorvane"
#endif

namespace zv::app {

int RunWindow(Args& global, bool headless);

int RunVersion(Args&) {
    std::printf("zorvane %s\n", ZORVANE_VERSION);
    return 0;
}

int RunHelp(Args& args) {
    const std::vector<std::string> words = args.Positional();
    if (words.empty()) {
        PrintHelp();
        return 0;
    }
    if (words.size() > 1)
        throw std::invalid_argument("help takes one command name");
    const Command* c = FindCommand(words[0]);
    if (!c)
        throw std::invalid_argument("unknown command '" + words[0] + "'");
    PrintCommandHelp(*c);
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

// An installed program finds its assets under its prefix (bin/../share/zorvane); one run from
// the build folder keeps the source tree's.
void FindInstalledAssets() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    const std::filesystem::path shared =
        (self.parent_path() / ZORVANE_INSTALLED_ASSETS).lexically_normal();
    if (std::filesystem::is_regular_file(shared / "catalogue" / "levels.json", ec))
        paths::SetAssetDir(shared);
}

// A config file named on the command line must be there and be JSON: a typo would otherwise
// run the game against the built-in services without a word.
void CheckConfigFile(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw std::invalid_argument("--config " + file + ": no such file");
    std::ifstream in(file, std::ios::binary);
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::invalid_argument("--config " + file + " is not a JSON object of settings");
}

// The options every command and the window take, and what every run needs before it starts.
void StartUp(Args& args) {
    const bool verbose = args.Flag("--verbose") || args.Flag("-v");
    zv::log::SetStderrLevel(verbose ? zv::log::Level::Debug : zv::log::Level::Warning);
    if (auto dir = args.Value("--data-dir"))
        zv::paths::SetDataDir(*dir);
    if (auto config = args.Value("--config")) {
        CheckConfigFile(*config);
        zv::Settings::SetConfigFile(*config);
    }
    zv::log::SetFile(zv::paths::DataDir() / "zorvane.log");
    zv::log::Info("assets: " + zv::paths::AssetDir().string());
    InstallDeviceClock();
    // New level ids must differ from run to run; the game's own seeded source is for play.
    std::random_device entropy;
    zv::SeedGuids((uint64_t(entropy()) << 32) ^ entropy());
}

}  // namespace
}  // namespace zv::app

int main(int argc, char** argv) {
    using namespace zv::app;
    std::vector<std::string> words(argv + 1, argv + argc);
    const Command* command = nullptr;
    try {
        FindInstalledAssets();
        // The first word that is a command name picks the command; the rest are its arguments.
        std::vector<std::string> rest;
        for (size_t i = 0; i < words.size() && !command; ++i) {
            if ((command = FindCommand(words[i]))) {
                rest.assign(words.begin(), words.begin() + i);
                rest.insert(rest.end(), words.begin() + i + 1, words.end());
            }
        }
        if (command) {
            Args args(rest);
            if (args.Flag("--help") || args.Flag("-h")) {
                PrintCommandHelp(*command);
                return 0;
            }
            StartUp(args);
            return command->run(args);
        }
        Args global(words);
        if (global.Flag("--help") || global.Flag("-h")) {
            PrintHelp();
            return 0;
        }
        if (global.Flag("--version"))
            return RunVersion(global);
        StartUp(global);
        const bool headless = global.Flag("--headless");
        return RunWindow(global, headless);
    } catch (const std::invalid_argument& e) {
        const std::string see =
            command ? std::string("zorvane help ") + command->name : std::string("zorvane --help");
        std::fprintf(stderr, "zorvane: %s (see '%s')\n", e.what(), see.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane: %s\n", e.what());
        return 1;
    }
}
