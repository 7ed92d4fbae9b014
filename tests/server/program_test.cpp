// The zorvane-levels program itself: options, a request, a clean stop on SIGTERM, and the
// scores it answered surviving a kill.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "fixtures.h"
#include "server/db.h"
#include "server/options.h"
#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

// Applies the layers in the order the program's settings build on each other: defaults, then the
// file, then a listen address, each replacing only what it names.
TEST(ServerOptions, ConfigFileThenCommandLine) {
    zv::testing::TempDir dir("zorvane-options");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before ApplyConfigFile reads it.
    std::ofstream(dir / "levels.json")
        << R"({"listen": "0.0.0.0:9000", "db": "data/l.db", "bucket": "/srv/bucket",)"
        << R"( "remoteSettings": "remote.json", "pageSize": 20, "unknown": 1})";
    ServerConfig c = DefaultConfig("/opt/zv");
    EXPECT_EQ(c.db, "/opt/zv/zorvane-levels.db");
    EXPECT_EQ(c.service.port, 8780);
    // Relative paths in the file are resolved against the file's own directory, while
    // "/srv/bucket" stays as it is. The unknown member is passed over without an error.
    ApplyConfigFile(dir / "levels.json", c);
    EXPECT_EQ(c.service.host, "0.0.0.0");
    EXPECT_EQ(c.service.port, 9000);
    EXPECT_EQ(c.db, (dir / "data/l.db").string());
    EXPECT_EQ(c.service.bucket, "/srv/bucket");
    EXPECT_EQ(c.service.remoteSettings, dir / "remote.json");
    EXPECT_EQ(c.service.pageSize, 20);
    // The brackets only separate an IPv6 address from its port and are not kept in the host.
    ApplyListen("[::1]:0", c.service);
    EXPECT_EQ(c.service.host, "::1");
    EXPECT_EQ(c.service.port, 0);

    // In turn: no colon, an empty port, a port above 65535, and digits followed by a letter.
    for (const char* bad : {"8780", "host:", "host:99999", "host:80a"})
        EXPECT_THROW(ApplyListen(bad, c.service), std::invalid_argument) << bad;
    // A number out of range, a value of the wrong type and a missing file must all be reported as
    // runtime_error.
    std::ofstream(dir / "bad.json") << R"({"threads": 0})";
    EXPECT_THROW(ApplyConfigFile(dir / "bad.json", c), std::runtime_error);
    std::ofstream(dir / "worse.json") << R"({"threads": "many"})";
    EXPECT_THROW(ApplyConfigFile(dir / "worse.json", c), std::runtime_error);
    EXPECT_THROW(ApplyConfigFile(dir / "missing.json", c), std::runtime_error);
}

// The program started on a fresh database with its log read through a pipe.
class Program {
  public:
    // A constructor cannot report failure to the test, so port() stays 0 when the program did not
    // come up; tests check it before anything else.
    explicit Program(const zv::testing::TempDir& dir, const std::string& config = "") {
        int out[2];
        if (pipe(out) != 0)
            return;
        db_ = (dir / "levels.db").string();
        std::string bucket = (dir / "bucket").string(), configFile = (dir / "levels.json").string();
        if (!config.empty())
            std::ofstream(configFile) << config;
        pid_ = fork();
        if (pid_ == 0) {
            // The program logs to stderr, so that is the stream sent into the pipe.
            dup2(out[1], 2);
            close(out[0]);
            std::vector<const char*> args = {ZV_LEVELS_PROGRAM, "--listen", "127.0.0.1:0", "--db",
                                             db_.c_str(),       "--bucket", bucket.c_str()};
            if (!config.empty()) {
                args.push_back("--config");
                args.push_back(configFile.c_str());
            }
            // execv finds the end of the argument list by this null pointer.
            args.push_back(nullptr);
            execv(ZV_LEVELS_PROGRAM, const_cast<char* const*>(args.data()));
            // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied
            // from the test process, which a plain exit would run and flush a second time.
            _exit(127);
        }
        // While the parent held this write end open, reading the log would never meet its end,
        // even after the program died.
        close(out[1]);
        log_ = fdopen(out[0], "r");
        // The program names its port once it listens; reading blocks until then.
        char line[512];
        // Ends either at the line with the port or at the end of the log, when the program exits
        // early; the text read so far is kept for the failure message.
        while (port_ == 0 && log_ && std::fgets(line, sizeof line, log_)) {
            text_ += line;
            std::smatch m;
            std::string l = line;
            if (std::regex_search(l, m, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)")))
                port_ = std::stoi(m[1]);
        }
    }
    ~Program() {
        // Cleans up after a test that returned early. Once Stop has reaped the process its number
        // may belong to another, so it must not be signalled again.
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (log_)
            fclose(log_);
    }

    int port() const { return port_; }
    const std::string& db() const { return db_; }
    // Signals the program and reads its log to the end; returns its wait status.
    int Stop(int signal) {
        kill(pid_, signal);
        char line[512];
        // Draining the pipe comes before waitpid: a program blocked on a full pipe could not
        // finish, and the wait would not end.
        while (std::fgets(line, sizeof line, log_))
            text_ += line;
        int status = 0;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }
    const std::string& log() const { return text_; }

  private:
    pid_t pid_ = -1;
    FILE* log_ = nullptr;
    int port_ = 0;
    bool waited_ = false;
    std::string db_, text_;
};

TEST(ServerProgram, ServesOnAFreePortAndStopsCleanlyOnSigterm) {
    zv::testing::TempDir dir("zorvane-program");
    Program program(dir);
    ASSERT_GT(program.port(), 0) << program.log();
    {
        // The inner block destroys the client before the signal is sent.
        httplib::Client c("127.0.0.1", program.port());
        auto res = c.Get("/recent");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, R"({"levelInfos":[]})");
    }
    int status = program.Stop(SIGTERM);
    const std::string& text = program.log();
    // Tells a normal exit from death by the signal; the exit code below has meaning only in the
    // first case.
    EXPECT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("GET /recent 200"), std::string::npos) << text;
    EXPECT_NE(text.find("levels: stopped"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(dir / "levels.db"));
}

// Scores keep arriving from several clients when the service is killed without warning:
// every one it answered with 200 is in the database afterwards.
TEST(ServerProgram, AnsweredScoresSurviveAKill) {
    zv::testing::TempDir dir("zorvane-program");
    // The clients share one address, so the write limit has to be off for them to keep scoring.
    Program program(dir, R"({"writesPerMinute": 0})");
    ASSERT_GT(program.port(), 0) << program.log();
    {
        httplib::Client c("127.0.0.1", program.port());
        // The level must exist first, as scores for unknown levels are refused.
        auto res = c.Post("/publishV2", ToJson(testing::EditorLevel("KILL1")), "application/json");
        ASSERT_TRUE(res && res->status == 200);
    }
    constexpr int kClients = 4;
    std::mutex m;
    std::condition_variable more;
    // Shared by the client threads and guarded by m until they are joined.
    std::vector<std::string> answered;
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", program.port());
            c.set_read_timeout(20);  // a bound on a broken test, not a pause
            // Names such as "player2x17" are used once, so no request needs a secret and each
            // accepted score is a row of its own. The loop has no end of its own: it runs until a
            // request gets no reply.
            for (int i = 0;; ++i) {
                std::string name = "player";
                name += std::to_string(t) + "x" + std::to_string(i);
                auto res = c.Post("/submitScore",
                                  R"({"levelId":"KILL1","username":")" + name + R"(","score":1})",
                                  "application/json");
                if (!res)
                    return;  // the service is gone
                if (res->status != 200)
                    continue;
                std::lock_guard lock(m);
                // Recorded only after the 200 has been read, so a score stored just before the
                // kill but never answered does not count.
                answered.push_back(name);
                more.notify_all();
            }
        });
    }
    {
        std::unique_lock lock(m);
        // Waits for 200 answers so that the kill lands while the clients are still sending.
        more.wait(lock, [&] { return answered.size() >= 200; });
    }
    // Returns once the process is reaped. After that requests fail, the threads return, and
    // `answered` can be read without the lock.
    program.Stop(SIGKILL);
    for (auto& c : clients)
        c.join();

    // Opens the file directly, with the program gone, so SQLite itself recovers whatever the
    // killed process left behind.
    auto db = OpenSqlite(std::make_shared<SqliteFile>(program.db()));
    std::set<std::string> stored;
    for (const auto& row : db->Run("SELECT username FROM scores WHERE level_id = 'KILL1'").rows)
        stored.insert(row[0]);
    size_t lost = 0;
    // Checks one direction only: an answered name must be stored, while a stored name without an
    // answer is allowed.
    for (const std::string& name : answered)
        lost += stored.count(name) == 0;
    EXPECT_EQ(lost, 0u) << "of " << answered.size() << " answered";
}

TEST(ServerProgram, RefusesBadOptionsWithUsage) {
    // popen reads standard output only, so stderr is joined to it.
    std::string cmd = std::string(ZV_LEVELS_PROGRAM) + " --listen nowhere 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        text += buf;
    int status = pclose(p);
    // Exit code 2 marks a usage error; the message must name the expected form and be followed by
    // the usage text.
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(text.find("HOST:PORT"), std::string::npos) << text;
    EXPECT_NE(text.find("usage: zorvane-levels"), std::string::npos);
}

}  // namespace
}  // namespace zv::server
