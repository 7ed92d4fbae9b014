// zorvane-levels: the online level service, or the operator's edits of the Picks list.
#include <pthread.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "app/args.h"
#include "core/guid.h"
#include "platform/engine/log.h"
#include "server/options.h"
#include "server/picks.h"
#include "server/requests.h"
#include "server/service.h"

namespace {

using namespace zv::server;

constexpr const char* kUsage =
    "usage: zorvane-levels [--listen HOST:PORT] [--db PATH | --db postgresql://...]\n"
    "                      [--bucket DIR] [--config FILE]\n"
    "       zorvane-levels picks add ID | picks remove ID | picks list   (same options)\n\n"
    "Serves the level service: publish, read, plays, New and Trending lists, scores and\n"
    "leaderboards, the bucket's Picks list and audio files, the remote settings document at\n"
    "/config and a web page at /. Defaults: 127.0.0.1:8780, SQLite zorvane-levels.db and the\n"
    "bucket folder beside the program.\n";

// Linux keeps the running program's path behind this link, so a copy at /opt/zv/zorvane-levels
// gives /opt/zv whatever folder it was started from. If the link cannot be read, the current
// folder stands in.
std::filesystem::path ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : exe.parent_path();
}

std::string StoreName(const std::string& db) {
    // A connection string may hold a password: only its kind is logged.
    if (db.rfind("postgres", 0) == 0 || db.find("dbname=") != std::string::npos)
        return "PostgreSQL";
    // A file path is logged in full, so the log shows which database the relative and default
    // paths led to.
    return "SQLite " + db;
}

// Wrong usage throws std::invalid_argument, which main turns into the usage text and exit code 2.
// Other failures pass through as exit code 1.
int Picks(std::vector<std::string> words, ServerConfig& config) {
    if (words.empty())
        throw std::invalid_argument("picks needs add ID, remove ID or list");
    const std::string verb = words[0];
    // A "list" with extra words does not match here and falls to the next check, which refuses it
    // because the verb is neither add nor remove.
    if (verb == "list" && words.size() == 1) {
        for (const zv::LevelInfo& l : ReadPicks(config.service.bucket).levelInfos)
            std::printf("%s\t%s\t%s\n", Printable(l.id).c_str(), Printable(l.name).c_str(),
                        Printable(l.creator).c_str());
        return 0;
    }
    if (words.size() != 2 || (verb != "add" && verb != "remove"))
        throw std::invalid_argument("picks needs add ID, remove ID or list");
    // CheckLevelId returns the complaint, so an empty string means the ID may be used. The check
    // runs before the store or the bucket is touched.
    if (std::string e = CheckLevelId(words[1]); !e.empty())
        throw std::invalid_argument(e);
    std::string done;
    if (verb == "add") {
        // Only adding needs the level store. Removing works on the bucket alone, so it does not
        // depend on the database being reachable.
        auto store = OpenStore(config.db, 1);
        done = AddPick(*store, config.service.bucket, words[1]);
    } else {
        done = RemovePick(config.service.bucket, words[1]);
    }
    std::printf("%s\n", done.c_str());
    return 0;
}

int Serve(ServerConfig& config) {
    // Signals go to one waiting thread, which may call into the server safely.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // The mask is inherited by threads started later, so it must be set before the store, the
    // service and the waiter exist. A thread without it could take SIGTERM itself and end the
    // process at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    uint64_t seed = 0;
    // RAND_bytes returns 1 only on success; otherwise SeedGuids is not called at all, rather than
    // being given the seed of 0.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) == 1)
        zv::SeedGuids(seed);

    auto store = OpenStore(config.db, size_t(config.service.threads));
    zv::log::Info("levels: storage " + StoreName(config.db));
    // Declared after the store, so it is destroyed first and the store outlives the service that
    // was handed a reference to it.
    LevelService service(config.service, *store);
    // Binding comes before the waiter starts: an exception here leaves no joinable thread behind,
    // whose destructor would end the process.
    service.Bind();
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        zv::log::Info(std::string("levels: ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
                      ", stopping");
        service.Stop();
    });
    service.Run();
    // Run also returns when listening fails; wake the waiter so it can be joined.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // The join must follow the kill, since the thread's handle is valid only until then. It must
    // also precede the end of this scope, because the waiter uses the service and the signal set
    // by reference.
    waiter.join();
    zv::log::Info("levels: stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    zv::app::Args args(std::vector<std::string>(argv + 1, argv + argc));
    try {
        // Answered before any configuration is read, so help works even with a broken config file.
        if (args.Flag("--help") || args.Flag("-h")) {
            std::printf("%s", kUsage);
            return 0;
        }
        // Later steps overwrite earlier ones: defaults, then the config file, then the single
        // options. With "threads" only in the file and --db on the command line, both take effect.
        ServerConfig config = DefaultConfig(ProgramDir());
        if (auto file = args.Value("--config"))
            ApplyConfigFile(*file, config);
        if (auto listen = args.Value("--listen"))
            ApplyListen(*listen, config.service);
        if (auto db = args.Value("--db"))
            config.db = *db;
        if (auto bucket = args.Value("--bucket"))
            config.service.bucket = *bucket;
        std::vector<std::string> rest = args.Positional();
        if (!rest.empty() && rest[0] == "picks")
            return Picks({rest.begin() + 1, rest.end()}, config);
        if (!rest.empty())
            throw std::invalid_argument("unknown command '" + rest[0] + "'");
        return Serve(config);
    } catch (const std::invalid_argument& e) {
        // This handler must stand before the one for std::exception, which would also match. Exit
        // code 2 means wrong usage, 1 a failure while working.
        std::fprintf(stderr, "zorvane-levels: %s\n\n%s", e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-levels: %s\n", e.what());
        return 1;
    }
}
