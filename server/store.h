// The level service's storage: published levels, play counts and best scores, over
// SQLite or PostgreSQL with the same SQL. Safe to use from many request threads.
#pragma once
#include <atomic>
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
#include "server/write_queue.h"

namespace zv::server {

enum class PublishOutcome { Created, Replaced, Refused, NameTaken };

// A user name (a score's player or a level's creator) belongs to whoever used it first: the
// first use keeps `freshHash`, later ones must present the hash of the secret it answered.
struct NameClaim {
    std::string name;  // empty: no name to claim
    std::string presentedHash;
    std::string freshHash;
};

struct PublishResult {
    PublishOutcome outcome = PublishOutcome::Refused;
    bool nameClaimed = false;  // the creator's name was new: answer its secret
};

enum class PlayOutcome { Counted, UnknownLevel, TooSoon };

struct ScoreResult {
    enum Status { Stored, UnknownLevel, TooHigh, NameTaken } status = Stored;
    bool nameClaimed = false;
    int64_t ceiling = -1;  // the most the level allows; -1 when it has no known ceiling
    LeaderboardResponse board;
};

// The highest score a song's notes allow: every note a perfect landing in one unbroken
// combo adds its place in the combo.
int64_t ScoreCeiling(int64_t notes);

class LevelStore {
  public:
    using Connect = std::function<std::unique_ptr<SqlConnection>()>;
    // Opens one connection at once (creating the tables) and up to `connections` on demand.
    LevelStore(Connect connect, size_t connections);
    ~LevelStore();

    // Stores `level` under its id when the id is new (keeping `newHash`, the hash of the
    // fresh verification id), or replaces it when `presentedHash` matches the stored hash;
    // the creator's name is claimed in the same transaction. `ceiling` is the level's highest
    // possible score.
    PublishResult Publish(const LevelInfo& level, const std::string& newHash,
                          const std::string& presentedHash, const NameClaim& creator,
                          int64_t ceiling, int64_t now);
    // The whole record with its play count, or nothing.
    std::optional<LevelInfo> Read(const std::string& id);
    // Counts one play of a known level, at most one per address and level in `windowSeconds`;
    // the window lives in the database, so instances sharing it count as one.
    PlayOutcome CountPlay(const std::string& id, const std::string& address, int windowSeconds,
                          int64_t now);
    // Records without their song, newest first / most played since `since` first.
    std::vector<LevelInfo> Recent(int offset, int limit);
    std::vector<LevelInfo> Popular(int64_t since, int offset, int limit);
    // Keeps the user's best score on the level and answers the board after it. The level is
    // a published one, or a built-in one when `builtInCeiling` is given; a score above the
    // level's ceiling or under someone else's name is refused.
    ScoreResult SubmitScore(const ScoreInfo& score, const NameClaim& player,
                            std::optional<int64_t> builtInCeiling, int64_t now);
    // The same without waiting for the database when it has one writer: `done` is told the
    // result without its board (read it with Board then) once the score is committed, or the
    // failure (then the result means nothing), on the write queue's thread; at once for a
    // refused score or on a database that takes many writers.
    using Scored = std::function<void(ScoreResult, std::exception_ptr)>;
    void SubmitScore(const ScoreInfo& score, const NameClaim& player,
                     std::optional<int64_t> builtInCeiling, int64_t now, Scored done);
    LeaderboardResponse Board(const std::string& levelId);
    // Throws StoreError when the database cannot be reached or is not the one opened.
    void Check();

  private:
    class Lease;
    Lease Borrow();
    void Give(std::unique_ptr<SqlConnection> c);
    LeaderboardResponse BoardOn(SqlConnection& c, const std::string& levelId);
    // False when the name is someone else's; sets `claimed` when it was new.
    bool ClaimName(SqlConnection& c, const NameClaim& claim, int64_t now, bool& claimed);
    // Runs `write` in a transaction, kept when it returns true; returns after the commit.
    void Write(const WriteQueue::Write& write);
    // The same, telling `done` of the commit or the failure instead of returning.
    void Write(WriteQueue::Write write, WriteQueue::Done done);
    // False when the score is refused; `known` tells whether its name is already owned.
    bool CheckScore(SqlConnection& c, const ScoreInfo& score, const NameClaim& player,
                    std::optional<int64_t> builtInCeiling, ScoreResult& result, bool& known);
    // The statements that write a score, in the transaction `Write` opens.
    bool WriteScore(SqlConnection& c, const ScoreInfo& score, const NameClaim& player, bool known,
                    int64_t now, ScoreResult& result);

    Connect connect_;
    size_t max_;
    size_t open_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    std::atomic<uint64_t> playsCounted_{0};
    // Set when the database takes one writer at a time: its writes are then grouped there
    // rather than left to wait for the database's lock one by one.
    std::unique_ptr<WriteQueue> queue_;
};

// "postgresql://..." or "postgres://..." (or a "key=value" libpq string containing
// "dbname="): PostgreSQL; anything else is a SQLite file path.
std::unique_ptr<LevelStore> OpenStore(const std::string& db, size_t connections = 8);

// Hex SHA-256 of a verification id: only this is stored, never the id itself.
std::string HashVerificationId(const std::string& verificationId);
// 128 random bits from the system's generator, as 32 hex characters.
std::string NewVerificationId();

}  // namespace zv::server
