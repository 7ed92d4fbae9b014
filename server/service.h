// The level service over HTTP: publish, read, play reports, the New and Trending lists,
// scores with their leaderboard, the storage bucket's Picks list and audio files, the
// remote settings document and a small web page.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "server/requests.h"
#include "server/store.h"

namespace zv::server {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8780;                       // 0 picks a free port
    std::filesystem::path bucket;          // picks and audio files; none served when empty
    std::filesystem::path remoteSettings;  // JSON object of remote setting keys; {} when empty
    size_t maxBodyBytes = 2u << 20;
    RequestLimits limits;
    int pageSize = 50;
    int trendingDays = 7;
    // One counted play per address and level in this many seconds.
    int playWindowSeconds = 300;
    int threads = 8;
    // Milliseconds a request has from its first byte to its last.
    int requestDeadlineMs = 10000;
    // Writes (publish, play, score) each address may make per minute, in bursts of as many;
    // 0 lets every write through.
    int writesPerMinute = 120;
    // The built-in levels whose boards take scores: board id (the level's localId) to its
    // highest possible score.
    std::map<std::string, int64_t> builtInLevels;
    // Seconds since the Unix epoch; the system clock when unset.
    std::function<int64_t()> clock;
};

class LevelService {
  public:
    LevelService(ServiceOptions options, LevelStore& store);
    ~LevelService();
    LevelService(const LevelService&) = delete;
    LevelService& operator=(const LevelService&) = delete;

    // Binds the address; returns the port in use. Throws std::runtime_error when it cannot.
    int Bind();
    // Serves until Stop; Bind first.
    void Run();
    // Bind and Run on a thread of its own; returns the port.
    int Start();
    // Finishes the requests in progress and returns; safe from any thread.
    void Stop();
    int port() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv::server
