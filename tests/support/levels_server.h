// The real level service for end-to-end tests: zorvane-levels on a free loopback port with a
// SQLite database and a bucket in a temporary folder. Its log is kept, so tests can see which
// requests reached it.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace zv::testing {

class LevelsServer {
  public:
    explicit LevelsServer(const std::string& program) : dir_("zorvane-levels") {
        std::filesystem::create_directories(dir_ / "bucket/caches");
        std::filesystem::create_directories(dir_ / "bucket/audio");
        Start(program);
    }
    ~LevelsServer() { Stop(); }
    LevelsServer(const LevelsServer&) = delete;
    LevelsServer& operator=(const LevelsServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::filesystem::path bucket() const { return dir_ / "bucket"; }
    bool running() const { return pid_ > 0; }

    // The log so far; request lines read like "GET /recent 200".
    std::string log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    // How many logged lines hold `text`.
    int Count(const std::string& text) const {
        const std::string l = log();
        int n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            ++n;
        return n;
    }

    // SIGTERM and wait: the service finishes its requests and exits.
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (reader_.joinable())
            reader_.join();
    }

  private:
    void Start(const std::string& program) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const std::string db = (dir_ / "levels.db").string(), bucket = (dir_ / "bucket").string();
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(out[1], 2);
            close(out[0]);
            execl(program.c_str(), program.c_str(), "--listen", "127.0.0.1:0", "--db", db.c_str(),
                  "--bucket", bucket.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* log = fdopen(out[0], "r");
        ASSERT_NE(log, nullptr);
        // The program names its port once it listens; reading blocks until then.
        char line[1024];
        while (port_ == 0 && std::fgets(line, sizeof line, log)) {
            Append(line);
            std::smatch m;
            const std::string l = line;
            if (std::regex_search(l, m, std::regex("listening on http://127\\.0\\.0\\.1:([0-9]+)")))
                port_ = std::stoi(m[1]);
        }
        ASSERT_GT(port_, 0) << log_;
        reader_ = std::thread([this, log] {
            char buf[1024];
            while (std::fgets(buf, sizeof buf, log))
                Append(buf);
            fclose(log);
        });
    }
    void Append(const char* text) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_ += text;
    }

    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::string log_;
};

}  // namespace zv::testing
