// The level service's storage: published levels, play counts and best scores, over
// SQLite or PostgreSQL with the same SQL. Safe to use from many request threads.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "core/service_records.h"
#include "server/db.h"

namespace zv::server {

enum class PublishOutcome { Created, Replaced, Refused };

class LevelStore {
  public:
    using Connect = std::function<std::unique_ptr<SqlConnection>()>;
    // Opens one connection at once (creating the tables) and up to `connections` on demand.
    LevelStore(Connect connect, size_t connections);
    ~LevelStore();

    // Stores `level` under its id when the id is new (keeping `newHash`, the hash of the
    // fresh verification id), or replaces it when `presentedHash` matches the stored hash.
    PublishOutcome Publish(const LevelInfo& level, const std::string& newHash,
                           const std::string& presentedHash, int64_t now);
    // The whole record with its play count, or nothing.
    std::optional<LevelInfo> Read(const std::string& id);
    // Counts one play; false for an unknown id.
    bool CountPlay(const std::string& id, int64_t now);
    // Records without their song, newest first / most played since `since` first.
    std::vector<LevelInfo> Recent(int offset, int limit);
    std::vector<LevelInfo> Popular(int64_t since, int offset, int limit);
    // Keeps the user's best score on the level and answers the board after it.
    LeaderboardResponse SubmitScore(const ScoreInfo& score, int64_t now);
    LeaderboardResponse Board(const std::string& levelId);

  private:
    class Lease;
    Lease Borrow();
    void Give(std::unique_ptr<SqlConnection> c);
    LeaderboardResponse BoardOn(SqlConnection& c, const std::string& levelId);

    Connect connect_;
    size_t max_;
    size_t open_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    bool oneWriter_ = false;
    // Writers in arrival order: a plain mutex lets some wait many turns under load.
    struct WriterQueue {
        std::mutex mutex;
        std::condition_variable turn;
        uint64_t next = 0, serving = 0;
    } writers_;
    friend class WriteTurn;
};

// "postgresql://..." or "postgres://..." (or a "key=value" libpq string containing
// "dbname="): PostgreSQL; anything else is a SQLite file path.
std::unique_ptr<LevelStore> OpenStore(const std::string& db, size_t connections = 8);

// Hex SHA-256 of a verification id: only this is stored, never the id itself.
std::string HashVerificationId(const std::string& verificationId);
// 128 random bits from the system's generator, as 32 hex characters.
std::string NewVerificationId();

}  // namespace zv::server
