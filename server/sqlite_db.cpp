/*
 * Runs SQL over one SQLite handle per connection, caching prepared statements by their text and
 * returning each column as a string. Connections opened from the same SqliteFile share its opened
 * flag, device and inode: the first records which file it opened, and later ones, as well as
 * Check, compare the path against that identity. The handle is opened without SQLite's own mutex,
 * so one connection must not be used by two threads at once.
 */
#include <sqlite3.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "server/db.h"

namespace zv::server {
namespace {

class SqliteConnection final : public SqlConnection {
  public:
    // The static mutex serialises openings across the process, so two threads cannot both find
    // opened false and both act as the first connection.
    explicit SqliteConnection(std::shared_ptr<SqliteFile> shared) : shared_(std::move(shared)) {
        static std::mutex opening;
        std::lock_guard lock(opening);
        // Memory statistics take one process-wide mutex on every allocation, which the request
        // threads then queue on; they are off before the library starts.
        static const bool quiet = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        (void)quiet;
        const std::filesystem::path& file = shared_->path;
        bool first = !shared_->opened;
        if (first && file.has_parent_path())
            std::filesystem::create_directories(file.parent_path());
        // Only the first connection may create the file: a later one meeting no file means it
        // was removed, and a fresh empty database would swallow the writes.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (first ? SQLITE_OPEN_CREATE : 0);
        int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
        // SQLite can hand back a handle even when opening fails; it carries the message and still
        // has to be closed here, because a constructor that throws never reaches its destructor.
        if (rc != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw StoreError("cannot open " + file.string() + ": " + msg);
        }
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            sqlite3_close(db_);
            throw StoreError("cannot open " + file.string() + ": it vanished while opening");
        }
        // Device and inode identify the file itself, so another file moved onto the same path is
        // noticed although the name is unchanged.
        if (first) {
            shared_->opened = true;
            shared_->device = uint64_t(st.st_dev);
            shared_->inode = uint64_t(st.st_ino);
        } else if (uint64_t(st.st_dev) != shared_->device ||
                   uint64_t(st.st_ino) != shared_->inode) {
            sqlite3_close(db_);
            throw StoreError(file.string() + " is not the database the service started on");
        }
        sqlite3_busy_timeout(db_, 10000);
        Run("PRAGMA journal_mode=WAL", {});
        // In WAL mode NORMAL does not sync at each commit: a power cut can lose the latest commits
        // but does not corrupt the database.
        Run("PRAGMA synchronous=NORMAL", {});
        Run("PRAGMA foreign_keys=ON", {});
    }

    ~SqliteConnection() override {
        // Statements go first, since sqlite3_close refuses to close a handle that still has
        // unfinalized ones.
        for (auto& [sql, stmt] : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }

    SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* stmt = Prepare(sql);
        // The statement comes from the cache and may carry an earlier call's state and values;
        // bindings cannot change until it is reset.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        // SQLite treats $1 as a name rather than a position, so the index is looked up: params[0]
        // goes to $1, and a $5 written twice is bound once.
        for (size_t i = 0; i < params.size(); ++i) {
            std::string name(1, '$');
            name += std::to_string(i + 1);
            int index = sqlite3_bind_parameter_index(stmt, name.c_str());
            if (index == 0)
                continue;  // a parameter the statement does not use
            int rc;
            if (auto* n = std::get_if<int64_t>(&params[i])) {
                rc = sqlite3_bind_int64(stmt, index, *n);
            } else {
                const std::string& s = std::get<std::string>(params[i]);
                rc = sqlite3_bind_text(stmt, index, s.data(), int(s.size()), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK)
                Fail(sql);
        }
        SqlResult result;
        int columns = sqlite3_column_count(stmt);
        for (;;) {
            int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // The reset leaves the cached statement usable for the next call, and the error
                // message stays available to Fail.
                sqlite3_reset(stmt);
                Fail(sql);
            }
            auto& row = result.rows.emplace_back();
            for (int c = 0; c < columns; ++c) {
                // The text is fetched before its byte count, so the count describes the converted
                // text. Integers arrive as decimal digits, and NULL becomes an empty string.
                auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                row.emplace_back(text ? std::string(text, size_t(sqlite3_column_bytes(stmt, c)))
                                      : std::string());
            }
        }
        // Meaningful only after INSERT, UPDATE or DELETE; other statements leave SQLite's previous
        // count standing.
        result.changed = sqlite3_changes64(db_);
        sqlite3_reset(stmt);
        return result;
    }

    // IMMEDIATE takes the write lock up front, so two writers wait instead of deadlocking.
    void Begin() override { Run("BEGIN IMMEDIATE", {}); }
    void Commit() override { Run("COMMIT", {}); }
    // Bypasses Run, which can throw, because this is called from a destructor.
    void Rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    bool Healthy() const override { return true; }
    bool OneWriter() const override { return true; }
    // An open handle keeps working on a file that was deleted or renamed, so writes would succeed
    // where nobody finds them. Looking the path up again reveals this.
    void Check() override {
        struct stat st {};
        const std::filesystem::path& file = shared_->path;
        if (::stat(file.c_str(), &st) != 0)
            throw StoreError(file.string() +
                             " was removed while the service ran; writes are refused until it is"
                             " restored");
        if (uint64_t(st.st_dev) != shared_->device || uint64_t(st.st_ino) != shared_->inode)
            throw StoreError(file.string() +
                             " was replaced while the service ran; writes are refused until the"
                             " service is restarted");
    }

  private:
    // The full SQL text is the key, so values belong in parameters: text that varied per call
    // would add a statement each time.
    sqlite3_stmt* Prepare(const std::string& sql) {
        auto it = statements_.find(sql);
        if (it != statements_.end())
            return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            Fail(sql);
        statements_.emplace(sql, stmt);
        return stmt;
    }

    [[noreturn]] void Fail(const std::string& sql) {
        throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_) +
                         " in: " + sql.substr(0, 80));
    }

    std::shared_ptr<SqliteFile> shared_;
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenSqlite(const std::shared_ptr<SqliteFile>& file) {
    return std::make_unique<SqliteConnection>(file);
}

}  // namespace zv::server
