// Load on the level service over loopback: reads by id and score submissions from several
// client threads, each run bounded to a fixed wall time; reports requests per second and
// the 99th percentile latency.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/base64.h"
#include "platform/engine/log.h"
#include "server/service.h"

namespace zv::server {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunTime = std::chrono::seconds(2);
constexpr int kLevels = 200;

std::string LevelId(int i) {
    std::string id(1, 'B');
    return id += std::to_string(1000 + i);
}

// One server with a SQLite store in a temp folder, shared by every benchmark of the run.
struct Server {
    std::filesystem::path dir;
    std::unique_ptr<LevelStore> store;
    std::unique_ptr<LevelService> service;
    int port = 0;

    Server() {
        log::SetStderr(false);  // a line per request would measure the terminal
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zorvane-bench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        store = OpenStore((dir / "levels.db").string(), 8);
        ServiceOptions o;
        o.port = 0;
        o.threads = 8;
        service = std::make_unique<LevelService>(o, *store);
        port = service->Start();
        std::vector<uint8_t> song = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    1,
                                     0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
        httplib::Client c("127.0.0.1", port);
        for (int i = 0; i < kLevels; ++i) {
            LevelInfo l;
            l.id = LevelId(i);
            l.name = "Bench song " + std::to_string(i);
            l.levelInfoType = LevelInfoType::UserDefined;
            l.dataString = EncodeBase64(song);
            c.Post("/publishV2", ToJson(l), "application/json");
        }
    }
    ~Server() {
        service->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Server& TheServer() {
    static Server s;
    return s;
}

template <class Request>
void Load(benchmark::State& state, Request request) {
    Server& server = TheServer();
    int clients = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
        std::atomic<int> failures{0};
        auto end = Clock::now() + kRunTime;
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client c("127.0.0.1", server.port);
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true);
                for (int i = 0; Clock::now() < end; ++i) {
                    auto start = Clock::now();
                    bool ok = request(c, t, i);
                    latencies[size_t(t)].push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (!ok)
                        ++failures;
                }
            });
        }
        for (auto& th : threads)
            th.join();
        std::vector<double> all;
        for (auto& l : latencies)
            all.insert(all.end(), l.begin(), l.end());
        std::sort(all.begin(), all.end());
        double seconds = std::chrono::duration<double>(kRunTime).count();
        state.counters["req_per_s"] = double(all.size()) / seconds;
        auto at = [&](double q) {
            return all.empty() ? 0.0
                               : all[std::min(all.size() - 1, size_t(double(all.size()) * q))];
        };
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["failures"] = failures.load();
    }
}

void BM_ReadById(benchmark::State& state) {
    Load(state, [](httplib::Client& c, int t, int i) {
        auto res = c.Get(("/read?file=" + LevelId((t * 7919 + i) % kLevels)).c_str());
        return res && res->status == 200;
    });
}

void BM_SubmitScore(benchmark::State& state) {
    Load(state, [](httplib::Client& c, int t, int i) {
        ScoreInfo s{LevelId(i % 20), "player" + std::to_string(t * 100 + i % 100),
                    (i * 37) % 10000};
        auto res = c.Post("/submitScore", ToJson(s), "application/json");
        return res && res->status == 200;
    });
}

BENCHMARK(BM_ReadById)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_SubmitScore)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zv::server
