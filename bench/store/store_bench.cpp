// The cost of a profile save and load in the encrypted store, at the default key rounds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/os/settings.h"
#include "platform/store/record_store.h"

namespace {

// Fields hands each member to a visitor by name and by reference, so one list can serve both
// saving and loading. A new member must be added there or the visitor never sees it.
struct Profile {
    std::vector<std::string> unlocked;
    std::map<std::string, int> scores;
    template <class V>
    void Fields(V& v) {
        v("unlocked", unlocked);
        v("scores", scores);
    }
};

Profile Sample() {
    Profile p;
    // Values are fixed, so runs store the same payload; entry 3 is "song-3" with score 411.
    for (int i = 0; i < 100; ++i) {
        p.unlocked.push_back("song-" + std::to_string(i));
        p.scores["song-" + std::to_string(i)] = i * 137;
    }
    return p;
}

struct Folder {
    Folder() {
        std::string t = (std::filesystem::temp_directory_path() / "zorvane-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer.
        path = mkdtemp(t.data());
        zv::paths::SetDataDir(path);
        zv::Settings::Reset();
        zv::log::SetStderr(false);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

// The folder must exist before the first save, which would otherwise go to the previous data
// directory.
void BM_SaveProfile(benchmark::State& state) {
    Folder f;
    Profile p = Sample();
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::store::Save("ESUserSettings", p));
}
BENCHMARK(BM_SaveProfile)->Unit(benchmark::kMillisecond);

void BM_LoadProfile(benchmark::State& state) {
    Folder f;
    // Saved once outside the timed loop, so the loads have a record to read.
    zv::store::Save("ESUserSettings", Sample());
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::store::Load("ESUserSettings", Profile{}));
}
BENCHMARK(BM_LoadProfile)->Unit(benchmark::kMillisecond);

}  // namespace
