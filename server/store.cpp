/*
 * Stores levels, play counts, scores, score ceilings and claimed names in an SQL database, behind
 * a bounded pool of connections. Reads borrow a connection through a Lease that hands it back when
 * destroyed. Changes are functions given to Write, which passes them to the write queue when the
 * database has a single writer and otherwise runs them in a Transaction on a borrowed connection.
 * Such a function returns true to commit or false to undo, and reports its outcome through
 * variables it captures. Score submission does its checks on a read connection first and writes
 * afterwards.
 */
#include "server/store.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>

namespace zv::server {
namespace {

// Run in this order each time a store is constructed. IF NOT EXISTS skips what is already there,
// so editing a column here does not alter an existing table.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS levels ("
    " id TEXT PRIMARY KEY,"
    " verification_hash TEXT NOT NULL,"
    " record TEXT NOT NULL,"
    " summary TEXT NOT NULL,"
    " first_published BIGINT NOT NULL,"
    " last_published BIGINT NOT NULL,"
    " plays BIGINT NOT NULL DEFAULT 0)",
    "CREATE INDEX IF NOT EXISTS levels_by_first_published ON levels (first_published, id)",
    "CREATE TABLE IF NOT EXISTS play_days ("
    " level_id TEXT NOT NULL,"
    " day BIGINT NOT NULL,"
    " plays BIGINT NOT NULL,"
    " PRIMARY KEY (level_id, day))",
    "CREATE INDEX IF NOT EXISTS play_days_by_day ON play_days (day)",
    "CREATE TABLE IF NOT EXISTS scores ("
    " level_id TEXT NOT NULL,"
    " username TEXT NOT NULL,"
    " score BIGINT NOT NULL,"
    " at BIGINT NOT NULL,"
    " PRIMARY KEY (level_id, username))",
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (level_id, score, at)",
    // Levels published before ceilings were kept have none and take any score.
    "CREATE TABLE IF NOT EXISTS level_ceilings ("
    " level_id TEXT PRIMARY KEY,"
    " ceiling BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS users ("
    " name TEXT PRIMARY KEY,"
    " secret_hash TEXT NOT NULL,"
    " created BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS play_window ("
    " address TEXT NOT NULL,"
    " level_id TEXT NOT NULL,"
    " at BIGINT NOT NULL,"
    " PRIMARY KEY (address, level_id))",
    "CREATE INDEX IF NOT EXISTS play_window_by_at ON play_window (at)",
};

// Plays between sweeps of the expired play window rows.
constexpr uint64_t kSweepEvery = 1024;

// Empty text stands for a missing value and counts as 0; text that does not start with a number
// makes std::stoll throw.
int64_t ToInt(const std::string& s) {
    return s.empty() ? 0 : std::stoll(s);
}

// Rolls back unless committed, so a failure half-way leaves nothing written.
class Transaction {
  public:
    // If Begin throws, the destructor does not run, so no rollback is sent for a transaction that
    // never started.
    explicit Transaction(SqlConnection& c) : c_(c) { c_.Begin(); }
    ~Transaction() {
        if (!done_)
            c_.Rollback();
    }
    void Commit() {
        c_.Commit();
        // Set only after the commit returned, so a commit that throws is still followed by a
        // rollback.
        done_ = true;
    }

  private:
    SqlConnection& c_;
    bool done_ = false;
};

// Expects the level's JSON in column 0 and its plays in column 1. The column overrides any count
// in the JSON, because counting a play updates only the column.
std::vector<LevelInfo> Summaries(const SqlResult& r) {
    std::vector<LevelInfo> out;
    out.reserve(r.rows.size());
    for (const auto& row : r.rows) {
        LevelInfo& l = out.emplace_back();
        FromJson(row[0], l);
        l.playCount = int(ToInt(row[1]));
    }
    return out;
}

}  // namespace

// Holds one pooled connection for a scope. Moving leaves the source empty, so the connection is
// given back once, by the last holder. The store must outlive its leases.
class LevelStore::Lease {
  public:
    Lease(LevelStore& s, std::unique_ptr<SqlConnection> c) : store_(s), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease() {
        if (c_)
            store_.Give(std::move(c_));
    }
    SqlConnection* operator->() { return c_.get(); }
    SqlConnection& operator*() { return *c_; }

  private:
    LevelStore& store_;
    std::unique_ptr<SqlConnection> c_;
};

LevelStore::LevelStore(Connect connect, size_t connections)
    : connect_(std::move(connect)), max_(connections < 1 ? 1 : connections) {
    // The first connection creates the tables before the write queue gets its own. The queue's
    // connection is extra: it is not counted in open_ and not limited by max_.
    auto c = connect_();
    for (const char* sql : kSchema)
        c->Run(sql, {});
    if (c->OneWriter())
        queue_ = std::make_unique<WriteQueue>(connect_());
    open_ = 1;
    idle_.push_back(std::move(c));
}

LevelStore::~LevelStore() = default;

// open_ counts idle and lent connections together. With max_ at 2, one lent and one idle, the idle
// one is reused; with both lent, the caller waits. A thread that borrows while still holding a
// lease can therefore wait for itself when the pool is exhausted.
LevelStore::Lease LevelStore::Borrow() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
    if (!idle_.empty()) {
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }
    // The slot is taken before unlocking, so other borrowers cannot exceed max_, while the slow
    // connecting happens without blocking them.
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, connect_());
    } catch (...) {
        // The reserved slot is given up and a waiter woken; otherwise each failed connection would
        // shrink the pool for good.
        std::lock_guard again(mutex_);
        --open_;
        freed_.notify_one();
        throw;
    }
}

void LevelStore::Give(std::unique_ptr<SqlConnection> c) {
    std::lock_guard lock(mutex_);
    if (c->Healthy())
        idle_.push_back(std::move(c));
    else
        --open_;  // a lost connection is dropped; the next borrower opens a new one
    // Needed in both cases, because an idle connection and a freed slot each satisfy a waiting
    // Borrow.
    freed_.notify_one();
}

void LevelStore::Write(const WriteQueue::Write& write) {
    if (queue_)
        return queue_->Run(write);
    // The transaction is declared after the lease and so ends first: a rollback is finished before
    // the connection returns to the pool. Check comes before both the transaction and the write,
    // so its failure leaves nothing to undo.
    auto c = Borrow();
    c->Check();
    Transaction tx(*c);
    if (write(*c))
        tx.Commit();
}

void LevelStore::Write(WriteQueue::Write write, WriteQueue::Done done) {
    if (queue_)
        return queue_->Post(std::move(write), std::move(done));
    // Without a queue the write happens here and done is called on this thread before returning. A
    // write that returned false also gives a null error; the captured outcome tells it from a
    // success.
    std::exception_ptr error;
    try {
        Write(write);
    } catch (...) {
        error = std::current_exception();
    }
    done(error);
}

// The sum 1 + 2 + ... + notes: 4 notes give 4 * 5 / 2 = 10. Zero or negative counts give 0.
int64_t ScoreCeiling(int64_t notes) {
    return notes <= 0 ? 0 : notes * (notes + 1) / 2;
}

// Tells whether the caller may use the name; claimed is true only if this call inserted it. An
// empty name passes without a claim. Inserting first lets the database settle a race: one caller
// adds the row and the others must match its hash. Call it inside a write, so that a later refusal
// undoes the claim.
bool LevelStore::ClaimName(SqlConnection& c, const NameClaim& claim, int64_t now, bool& claimed) {
    claimed = false;
    if (claim.name.empty())
        return true;
    if (c.Run("INSERT INTO users (name, secret_hash, created) VALUES ($1, $2, $3)"
              " ON CONFLICT (name) DO NOTHING",
              {claim.name, claim.freshHash, now})
            .changed == 1) {
        claimed = true;
        return true;
    }
    // No row was inserted, so the name is taken. An empty presented hash is refused outright and
    // never compared.
    SqlResult owner = c.Run("SELECT secret_hash FROM users WHERE name = $1", {claim.name});
    return !claim.presentedHash.empty() && !owner.rows.empty() &&
           owner.rows[0][0] == claim.presentedHash;
}

PublishResult LevelStore::Publish(const LevelInfo& level, const std::string& newHash,
                                  const std::string& presentedHash, const NameClaim& creator,
                                  int64_t ceiling, int64_t now) {
    LevelInfo summary = level;
    // The summary copy leaves out the level data, so the list queries do not have to load it.
    summary.dataString.clear();
    std::string record = ToJson(level), brief = ToJson(summary);
    PublishResult result;
    Write([&](SqlConnection& c) {
        // Should the function run more than once, nothing from an earlier attempt carries over.
        result = {};
        if (!ClaimName(c, creator, now, result.nameClaimed)) {
            result.outcome = PublishOutcome::NameTaken;
            return false;
        }
        // Of two racing first publishes one inserts and the other finds the row and must
        // match its hash.
        SqlResult inserted = c.Run(
            "INSERT INTO levels (id, verification_hash, record, summary, first_published, "
            "last_published)"
            " VALUES ($1, $2, $3, $4, $5, $5) ON CONFLICT (id) DO NOTHING",
            {level.id, newHash, record, brief, now});
        // One changed row means the id was new; zero means it exists, and then the presented hash
        // must match the stored one. A replacement keeps first_published, plays and the stored
        // hash, so the level holds its place in Recent and newHash goes unused.
        if (inserted.changed == 1) {
            result.outcome = PublishOutcome::Created;
        } else if (!presentedHash.empty() &&
                   c.Run("UPDATE levels SET record = $3, summary = $4, last_published = $5"
                         " WHERE id = $1 AND verification_hash = $2",
                         {level.id, presentedHash, record, brief, now})
                           .changed == 1) {
            result.outcome = PublishOutcome::Replaced;
        } else {
            result.outcome = PublishOutcome::Refused;
            // The flag was set before the refusal, and the rollback removes the row it speaks of.
            result.nameClaimed = false;
            return false;  // undone: a refused publish claims no name either
        }
        // Stored in the same transaction as the record, so a level and its ceiling change
        // together. Scores already on the board are not touched.
        c.Run(
            "INSERT INTO level_ceilings (level_id, ceiling) VALUES ($1, $2)"
            " ON CONFLICT (level_id) DO UPDATE SET ceiling = excluded.ceiling",
            {level.id, ceiling});
        return true;
    });
    return result;
}

std::optional<LevelInfo> LevelStore::Read(const std::string& id) {
    auto c = Borrow();
    SqlResult r = c->Run("SELECT record, plays FROM levels WHERE id = $1", {id});
    if (r.rows.empty())
        return std::nullopt;
    return std::move(Summaries(r).front());
}

// Adding the play first doubles as the check that the level exists. If the window then refuses,
// returning false takes the addition back, so the total and the daily count stay in step.
PlayOutcome LevelStore::CountPlay(const std::string& id, const std::string& address,
                                  int windowSeconds, int64_t now) {
    PlayOutcome outcome = PlayOutcome::Counted;
    Write([&](SqlConnection& c) {
        if (c.Run("UPDATE levels SET plays = plays + 1 WHERE id = $1", {id}).changed != 1) {
            outcome = PlayOutcome::UnknownLevel;
            return false;
        }
        // One row per address and level: the upsert only moves it once the window has
        // passed, atomically on either database, so racing instances count one play.
        if (c.Run("INSERT INTO play_window (address, level_id, at) VALUES ($1, $2, $3)"
                  " ON CONFLICT (address, level_id) DO UPDATE SET at = excluded.at"
                  " WHERE play_window.at <= $4",
                  {address, id, now, now - windowSeconds})
                .changed != 1) {
            // With a window of 300 and a play stored at 1000, one at 1299 compares 1000 <= 999 and
            // is refused, while one at 1300 is counted. A refusal leaves the stored time alone, so
            // repeated attempts do not extend the window.
            outcome = PlayOutcome::TooSoon;
            return false;
        }
        // Days are whole days since the epoch in UTC: 172805 / 86400 is day 2.
        c.Run(
            "INSERT INTO play_days (level_id, day, plays) VALUES ($1, $2, 1)"
            " ON CONFLICT (level_id, day) DO UPDATE SET plays = play_days.plays + 1",
            {id, now / 86400});
        // Uses the same cutoff as the window test, so only rows that could no longer refuse a play
        // are deleted.
        if (++playsCounted_ % kSweepEvery == 0)
            c.Run("DELETE FROM play_window WHERE at <= $1", {now - windowSeconds});
        outcome = PlayOutcome::Counted;
        return true;
    });
    return outcome;
}

// The id breaks ties between equal times; without it, levels could repeat or go missing from one
// page to the next.
std::vector<LevelInfo> LevelStore::Recent(int offset, int limit) {
    auto c = Borrow();
    return Summaries(
        c->Run("SELECT summary, plays FROM levels ORDER BY first_published DESC, id DESC LIMIT $1 "
               "OFFSET $2",
               {int64_t(limit), int64_t(offset)}));
}

// Counts by whole days: since is rounded down, so 200000 becomes day 2 and takes in all plays from
// 172800 on. Levels without plays in that span do not appear at all, because the join drops them.
std::vector<LevelInfo> LevelStore::Popular(int64_t since, int offset, int limit) {
    auto c = Borrow();
    return Summaries(
        c->Run("SELECT l.summary, l.plays FROM levels l"
               " JOIN (SELECT level_id, SUM(plays) AS recent FROM play_days WHERE day >= $1"
               "       GROUP BY level_id) p ON p.level_id = l.id"
               " ORDER BY p.recent DESC, l.plays DESC, l.id LIMIT $2 OFFSET $3",
               {since / 86400, int64_t(limit), int64_t(offset)}));
}

ScoreResult LevelStore::SubmitScore(const ScoreInfo& score, const NameClaim& player,
                                    std::optional<int64_t> builtInCeiling, int64_t now) {
    ScoreResult result;
    bool known = false;
    // The temporary lease ends with this condition, so the connection is back in the pool before
    // the write or Board needs one.
    if (!CheckScore(*Borrow(), score, player, builtInCeiling, result, known))
        return result;
    Write([&](SqlConnection& c) { return WriteScore(c, score, player, known, now, result); });
    // Read through a separate lease after the write, so the board may also show scores that others
    // stored in between.
    if (result.status == ScoreResult::Stored)
        result.board = Board(score.levelId);
    return result;
}

void LevelStore::SubmitScore(const ScoreInfo& score, const NameClaim& player,
                             std::optional<int64_t> builtInCeiling, int64_t now, Scored done) {
    struct Pending {
        ScoreInfo score;
        NameClaim player;
        ScoreResult result;
        bool known = false;
    };
    // The write and its callback can run after this call has returned, so both share ownership of
    // copies instead of referring to the arguments.
    auto p = std::make_shared<Pending>(Pending{score, player, {}, false});
    // A refused score is reported at once on the calling thread with a null error. This overload
    // does not fill in result.board.
    if (!CheckScore(*Borrow(), score, player, builtInCeiling, p->result, p->known))
        return done(std::move(p->result), nullptr);
    Write(
        [this, p, now](SqlConnection& c) {
            return WriteScore(c, p->score, p->player, p->known, now, p->result);
        },
        [p, done = std::move(done)](std::exception_ptr error) {
            done(std::move(p->result), error);
        });
}

// Read outside the write (WAL readers do not wait for the writer), so that only the
// statements that write wait in the write queue.
bool LevelStore::CheckScore(SqlConnection& c, const ScoreInfo& score, const NameClaim& player,
                            std::optional<int64_t> builtInCeiling, ScoreResult& result,
                            bool& known) {
    // Three scalar subqueries without an outer FROM give exactly one row, in one round trip; an
    // empty column means that level, ceiling or owner was not found.
    SqlResult checks = c.Run(
        "SELECT (SELECT 1 FROM levels WHERE id = $1),"
        " (SELECT ceiling FROM level_ceilings WHERE level_id = $1),"
        " (SELECT secret_hash FROM users WHERE name = $2)",
        {score.levelId, player.name});
    const std::vector<std::string>& found = checks.rows.at(0);
    // A built-in level needs no row in levels, so its given ceiling takes precedence and the
    // lookup is ignored.
    if (builtInCeiling) {
        result.ceiling = *builtInCeiling;
    } else if (found[0].empty()) {
        result.status = ScoreResult::UnknownLevel;
        return false;
    } else if (!found[1].empty()) {
        result.ceiling = ToInt(found[1]);
    }
    // A negative ceiling means no limit. Reaching the ceiling is allowed: with 10, a score of 10
    // passes and 11 is TooHigh.
    if (result.ceiling >= 0 && score.score > result.ceiling) {
        result.status = ScoreResult::TooHigh;
        return false;
    }
    // A name, once claimed, keeps its owner for good: a match read now still holds when the
    // score is written.
    const std::string& ownerHash = found[2];
    // When false, the name was free at the time of reading, and WriteScore has to claim it.
    known = !ownerHash.empty();
    if (known && (player.presentedHash.empty() || ownerHash != player.presentedHash)) {
        result.status = ScoreResult::NameTaken;
        return false;
    }
    return true;
}

// With known true the owner was already matched, so the users table is left alone; otherwise
// ClaimName inserts the name or compares it with a claim made since the check.
bool LevelStore::WriteScore(SqlConnection& c, const ScoreInfo& score, const NameClaim& player,
                            bool known, int64_t now, ScoreResult& result) {
    result.status = ScoreResult::Stored;
    if (!known && !ClaimName(c, player, now, result.nameClaimed)) {
        result.status = ScoreResult::NameTaken;  // claimed by a racing first use
        return false;
    }
    // Only a higher score replaces the row, yet a lower or equal one is still reported as Stored.
    // With 50 reached at time 100, another 50 at 200 changes nothing, so the player keeps the
    // earlier time that decides ties.
    c.Run(
        "INSERT INTO scores (level_id, username, score, at) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (level_id, username) DO UPDATE SET score = excluded.score,"
        " at = excluded.at WHERE excluded.score > scores.score",
        {score.levelId, score.username, int64_t(score.score), now});
    return true;
}

LeaderboardResponse LevelStore::Board(const std::string& levelId) {
    auto c = Borrow();
    return BoardOn(*c, levelId);
}

// Tests the database file's state and then that a query gets through; failure shows as an
// exception.
void LevelStore::Check() {
    auto c = Borrow();
    c->Check();
    c->Run("SELECT 1", {});
}

LeaderboardResponse LevelStore::BoardOn(SqlConnection& c, const std::string& levelId) {
    LeaderboardResponse b;
    // Equal scores rank by who reached them first; the totals ride along on every row.
    SqlResult top = c.Run(
        "SELECT username, score, (SELECT COUNT(*) FROM scores WHERE level_id = $1),"
        " (SELECT MIN(score) FROM scores WHERE level_id = $1)"
        " FROM scores WHERE level_id = $1 ORDER BY score DESC, at ASC, username ASC LIMIT 10",
        {levelId});
    for (const auto& row : top.rows)
        b.leaderboard.push_back({row[0], int(ToInt(row[1]))});
    // The rows are sorted, so the ends of the list give max and min. With 25 scores, count is 10
    // and min the tenth score, while globalCount is 25 and globalMin the lowest of all. An empty
    // board keeps the defaults.
    if (!top.rows.empty()) {
        b.max = b.leaderboard.front().score;
        b.min = b.leaderboard.back().score;
        b.globalCount = int(ToInt(top.rows[0][2]));
        b.globalMin = int(ToInt(top.rows[0][3]));
    }
    b.count = int(b.leaderboard.size());
    return b;
}

std::unique_ptr<LevelStore> OpenStore(const std::string& db, size_t connections) {
    // A match at position 0 tests for a prefix, while dbname= may stand anywhere in the string.
    // Whatever else is given is taken as an SQLite file path.
    bool postgres = db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0 ||
                    db.find("dbname=") != std::string::npos;
    if (postgres)
        return std::make_unique<LevelStore>([db] { return OpenPostgres(db); }, connections);
    // One SqliteFile is shared by all connections of this store, which lets each of them check
    // that it opened the same file.
    auto file = std::make_shared<SqliteFile>(db);
    return std::make_unique<LevelStore>([file] { return OpenSqlite(file); }, connections);
}

// Gives 64 lowercase hex digits. Hashes are compared as text, so a change of letter case or format
// would stop stored ones from matching.
std::string HashVerificationId(const std::string& verificationId) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(verificationId.data(), verificationId.size(), digest, &length, EVP_sha256(),
                   nullptr) != 1)
        throw StoreError("SHA-256 failed");
    std::string hex;
    // Two hex digits and the terminating zero; the padding in %02x keeps byte 5 as 05.
    char buf[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

// Turns 16 random bytes into 32 hex digits. A failing generator throws, so an id is never built
// from unfilled bytes.
std::string NewVerificationId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw StoreError("the system's random generator failed");
    std::string hex;
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    return hex;
}

}  // namespace zv::server
