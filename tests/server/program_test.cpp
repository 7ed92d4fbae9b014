// The zorvane-levels program itself: options, a request, and a clean stop on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "server/options.h"
#include "tests/support/temp_dir.h"

namespace zv::server {
namespace {

TEST(ServerOptions, ConfigFileThenCommandLine) {
    zv::testing::TempDir dir("zorvane-options");
    std::ofstream(dir / "levels.json")
        << R"({"listen": "0.0.0.0:9000", "db": "data/l.db", "bucket": "/srv/bucket",)"
        << R"( "remoteSettings": "remote.json", "pageSize": 20, "unknown": 1})";
    ServerConfig c = DefaultConfig("/opt/zv");
    EXPECT_EQ(c.db, "/opt/zv/zorvane-levels.db");
    EXPECT_EQ(c.service.port, 8780);
    ApplyConfigFile(dir / "levels.json", c);
    EXPECT_EQ(c.service.host, "0.0.0.0");
    EXPECT_EQ(c.service.port, 9000);
    EXPECT_EQ(c.db, (dir / "data/l.db").string());
    EXPECT_EQ(c.service.bucket, "/srv/bucket");
    EXPECT_EQ(c.service.remoteSettings, dir / "remote.json");
    EXPECT_EQ(c.service.pageSize, 20);
    ApplyListen("[::1]:0", c.service);
    EXPECT_EQ(c.service.host, "::1");
    EXPECT_EQ(c.service.port, 0);

    for (const char* bad : {"8780", "host:", "host:99999", "host:80a"})
        EXPECT_THROW(ApplyListen(bad, c.service), std::invalid_argument) << bad;
    std::ofstream(dir / "bad.json") << R"({"threads": 0})";
    EXPECT_THROW(ApplyConfigFile(dir / "bad.json", c), std::runtime_error);
    std::ofstream(dir / "worse.json") << R"({"threads": "many"})";
    EXPECT_THROW(ApplyConfigFile(dir / "worse.json", c), std::runtime_error);
    EXPECT_THROW(ApplyConfigFile(dir / "missing.json", c), std::runtime_error);
}

TEST(ServerProgram, ServesOnAFreePortAndStopsCleanlyOnSigterm) {
    zv::testing::TempDir dir("zorvane-program");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string db = (dir / "levels.db").string(), bucket = (dir / "bucket").string();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 2);
        close(out[0]);
        execl(ZV_LEVELS_PROGRAM, ZV_LEVELS_PROGRAM, "--listen", "127.0.0.1:0", "--db", db.c_str(),
              "--bucket", bucket.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* log = fdopen(out[0], "r");
    ASSERT_NE(log, nullptr);
    // The program names its port once it listens; reading blocks until then.
    std::string text;
    int port = 0;
    char line[512];
    while (port == 0 && std::fgets(line, sizeof line, log)) {
        text += line;
        std::smatch m;
        std::string l = line;
        if (std::regex_search(l, m, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)")))
            port = std::stoi(m[1]);
    }
    ASSERT_GT(port, 0) << text;
    {
        httplib::Client c("127.0.0.1", port);
        auto res = c.Get("/recent");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->body, R"({"levelInfos":[]})");
    }
    kill(pid, SIGTERM);
    while (std::fgets(line, sizeof line, log))
        text += line;
    fclose(log);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("GET /recent 200"), std::string::npos) << text;
    EXPECT_NE(text.find("levels: stopped"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(dir / "levels.db"));
}

TEST(ServerProgram, RefusesBadOptionsWithUsage) {
    std::string cmd = std::string(ZV_LEVELS_PROGRAM) + " --listen nowhere 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        text += buf;
    int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(text.find("HOST:PORT"), std::string::npos) << text;
    EXPECT_NE(text.find("usage: zorvane-levels"), std::string::npos);
}

}  // namespace
}  // namespace zv::server
