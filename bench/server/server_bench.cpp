// Load on the level service over loopback: reads by id and score submissions from several
// client threads, each run bounded to a fixed wall time; reports requests per second, the
// median and 99th percentile latency and the requests that failed or timed out. The same
// load on a trivial handler behind the same HTTP front end (and behind cpp-httplib, the
// front end the service used before) is the ceiling each score run is measured against
// (`of_trivial`). BM_StoreSubmitScore calls the store directly, without HTTP. With
// ZV_BENCH_POSTGRES=1 the score runs are repeated on a private PostgreSQL cluster.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/base64.h"
#include "platform/engine/log.h"
#include "server/http_server.h"
#include "server/service.h"
#include "tests/server/fixtures.h"

namespace zv::server {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRunTime = std::chrono::seconds(2);
constexpr int kLevels = 200;

std::string LevelId(int i) {
    std::string id(1, 'B');
    return id += std::to_string(1000 + i);
}

std::filesystem::path TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvane-bench-XXXXXX").string();
    return mkdtemp(tmpl.data());
}

// One service on a store, shared by every benchmark of the run that uses that database.
struct Server {
    std::filesystem::path dir;
    std::unique_ptr<LevelStore> store;
    std::unique_ptr<LevelService> service;
    int port = 0;

    explicit Server(bool postgres) {
        log::SetStderr(false);  // a line per request would measure the terminal
        dir = TempFolder();
        std::string why;
        std::string db = testing::BackendDb(postgres ? "postgres" : "sqlite", dir, why);
        if (db.empty())
            return;
        store = OpenStore(db, 8);
        ServiceOptions o;
        o.port = 0;
        o.threads = 8;
        o.writesPerMinute = 0;  // every request comes from one address
        service = std::make_unique<LevelService>(o, *store);
        port = service->Start();
        // Enough notes for the scores below to stay under the level's ceiling.
        std::string song = EncodeBase64(testing::SmallSong(200));
        httplib::Client c("127.0.0.1", port);
        for (int i = 0; i < kLevels; ++i) {
            LevelInfo l;
            l.id = LevelId(i);
            l.name = "Bench song " + std::to_string(i);
            l.levelInfoType = LevelInfoType::UserDefined;
            l.dataString = song;
            c.Post("/publishV2", ToJson(l), "application/json");
        }
    }
    ~Server() {
        if (service)
            service->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Server& TheServer(bool postgres = false) {
    static Server sqlite(false);
    if (!postgres)
        return sqlite;
    static Server pg(true);
    return pg;
}

// A handler that answers at once: what the front end itself can carry.
struct TrivialServer {
    std::unique_ptr<HttpServer> http;
    std::thread runner;
    int port = 0;
    TrivialServer() {
        HttpOptions o;
        o.threads = 8;
        http = std::make_unique<HttpServer>(o, [](const HttpRequest&, const HttpReply& reply) {
            HttpResponse res;
            res.body = "{}";
            reply(std::move(res));
        });
        port = http->Bind("127.0.0.1", 0);
        runner = std::thread([this] { http->Run(); });
    }
    ~TrivialServer() {
        http->Stop();
        runner.join();
    }
};

struct TrivialHttplib {
    httplib::Server http;
    std::thread runner;
    int port = 0;
    TrivialHttplib() {
        http.new_task_queue = [] { return new httplib::ThreadPool(8); };
        http.set_tcp_nodelay(true);
        http.Post("/submitScore", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        port = http.bind_to_any_port("127.0.0.1");
        runner = std::thread([this] { http.listen_after_bind(); });
    }
    ~TrivialHttplib() {
        http.stop();
        runner.join();
    }
};

// Requests per second of the trivial runs, by connection count.
std::map<int, double>& Ceiling() {
    static std::map<int, double> c;
    return c;
}

using Secrets = std::map<std::string, std::string>;

// The secrets each client thread's names were answered, kept across runs as the game
// keeps them in its profile. Made before the threads start, each used by one thread.
Secrets& SecretsOf(int port, int thread) {
    static std::map<std::pair<int, int>, Secrets> all;
    return all[{port, thread}];
}

// Runs `clients` threads against `port` for the fixed time; returns requests per second.
template <class Request>
double Load(benchmark::State& state, int port, Request request) {
    int clients = int(state.range(0));
    double rate = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
        std::atomic<int> failures{0};
        auto end = Clock::now() + kRunTime;
        std::vector<std::thread> threads;
        for (int t = 0; t < clients; ++t)
            SecretsOf(port, t);
        for (int t = 0; t < clients; ++t) {
            threads.emplace_back([&, t] {
                httplib::Client c("127.0.0.1", port);
                c.set_keep_alive(true);
                c.set_tcp_nodelay(true);
                c.set_read_timeout(5);
                Secrets& secrets = SecretsOf(port, t);
                for (int i = 0; Clock::now() < end; ++i) {
                    auto start = Clock::now();
                    bool ok = request(c, t, i, secrets);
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
        rate = double(all.size()) / seconds;
        state.counters["req_per_s"] = rate;
        auto at = [&](double q) {
            return all.empty() ? 0.0
                               : all[std::min(all.size() - 1, size_t(double(all.size()) * q))];
        };
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["failures"] = failures.load();
    }
    return rate;
}

bool Trivial(httplib::Client& c, int, int, Secrets&) {
    auto res = c.Post("/submitScore", R"({"levelId":"B1000","username":"p","score":1})",
                      "application/json");
    return res && res->status == 200;
}

// A score as the game sends it, with the secret its name's first score answered.
bool Score(httplib::Client& c, int t, int i, Secrets& secrets) {
    std::string name = "player" + std::to_string(t * 100 + i % 100);
    nlohmann::json body = {
        {"levelId", LevelId(i % 20)}, {"username", name}, {"score", (i * 37) % 10000}};
    if (auto it = secrets.find(name); it != secrets.end())
        body["userSecret"] = it->second;
    auto res = c.Post("/submitScore", body.dump(), "application/json");
    if (!res || res->status != 200)
        return false;
    if (res->body.find("userSecret") != std::string::npos)
        secrets[name] = nlohmann::json::parse(res->body)["userSecret"];
    return true;
}

void BM_TrivialHandler(benchmark::State& state) {
    static TrivialServer server;
    Ceiling()[int(state.range(0))] = Load(state, server.port, Trivial);
}

void BM_TrivialHandlerHttplib(benchmark::State& state) {
    static TrivialHttplib server;
    Load(state, server.port, Trivial);
}

void BM_ReadById(benchmark::State& state) {
    Load(state, TheServer().port, [](httplib::Client& c, int t, int i, Secrets&) {
        auto res = c.Get(("/read?file=" + LevelId((t * 7919 + i) % kLevels)).c_str());
        return res && res->status == 200;
    });
}

void ScoreRun(benchmark::State& state, bool postgres) {
    Server& server = TheServer(postgres);
    if (!server.service) {
        state.SkipWithError("PostgreSQL cannot be started here");
        return;
    }
    double rate = Load(state, server.port, Score);
    auto ceiling = Ceiling().find(int(state.range(0)));
    if (ceiling != Ceiling().end() && ceiling->second > 0)
        state.counters["of_trivial"] = rate / ceiling->second;
}

void BM_SubmitScore(benchmark::State& state) {
    ScoreRun(state, false);
}

void BM_SubmitScorePostgres(benchmark::State& state) {
    if (!std::getenv("ZV_BENCH_POSTGRES")) {
        state.SkipWithError("set ZV_BENCH_POSTGRES=1 to start a PostgreSQL cluster");
        return;
    }
    ScoreRun(state, true);
}

// The store alone, without HTTP: the database's share of a score. Each name's secret hash is
// fixed, so its first score claims it and the later ones present it.
void BM_StoreSubmitScore(benchmark::State& state) {
    LevelStore& store = *TheServer().store;
    const int t = state.thread_index();
    int i = 0;
    for (auto _ : state) {
        std::string name = "direct" + std::to_string(t * 100 + i % 100);
        std::string hash = HashVerificationId(name);
        ScoreResult r = store.SubmitScore({LevelId(i % 20), name, (i * 37) % 10000},
                                          {name, hash, hash}, std::nullopt, 1'800'000'000);
        if (r.status != ScoreResult::Stored)
            state.SkipWithError("a score was refused");
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

#define ZV_LOAD_ARGS \
    ->Arg(1)->Arg(8)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond)

BENCHMARK(BM_TrivialHandler) ZV_LOAD_ARGS;
BENCHMARK(BM_TrivialHandlerHttplib) ZV_LOAD_ARGS;
BENCHMARK(BM_ReadById)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SubmitScore) ZV_LOAD_ARGS;
BENCHMARK(BM_StoreSubmitScore)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BM_SubmitScorePostgres) ZV_LOAD_ARGS;

}  // namespace
}  // namespace zv::server
