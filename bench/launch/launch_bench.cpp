// Window launch to the first frame: the game (`zorvane --frames 1`, a fresh data folder) and a
// bare SDL2 + GL program, each started as a process under the same private Xvfb and timed to
// its exit. Reports both and their ratio (the game should stay within 2x).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/xvfb.h"

extern char** environ;

namespace zv {
namespace {

XvfbDisplay* Display(std::string& why) {
    static std::string error;
    static std::unique_ptr<XvfbDisplay> display = XvfbDisplay::Start(&error);
    why = error;
    return display.get();
}

struct Run {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs `args` to its end with its output dropped; its time and peak memory.
Run Time(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage use{};
        wait4(pid, &status, 0, &use);
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        r.peakMb = double(use.ru_maxrss) / 1024;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&io);
    return r;
}

void BM_FirstFrameAgainstABareWindow(benchmark::State& state) {
    std::string why;
    if (!Display(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("zorvane-launch-" + std::to_string(getpid()));
    double game = 0, bare = 0, gameMb = 0, bareMb = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(data);
        const Run g = Time({ZV_GAME_PROGRAM, "--data-dir", data.string(), "--frames", "1"});
        const Run b = Time({ZV_BARE_PROGRAM});
        if (!g.ok || !b.ok) {
            state.SkipWithError(g.ok ? "the bare window failed" : "the game failed to start");
            break;
        }
        game += g.seconds;
        bare += b.seconds;
        gameMb = std::max(gameMb, g.peakMb);
        bareMb = std::max(bareMb, b.peakMb);
    }
    std::filesystem::remove_all(data);
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["game_s"] = game / n;
    state.counters["bare_s"] = bare / n;
    state.counters["ratio"] = bare > 0 ? game / bare : 0;
    state.counters["game_MB"] = gameMb;
    state.counters["bare_MB"] = bareMb;
}
BENCHMARK(BM_FirstFrameAgainstABareWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace zv
