// The small SQL surface the level store runs on, with one connection type per database.
// Statements use $1..$n parameters on both, so the store's SQL is written once.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zv::server {

// A database that failed or cannot be reached. The message is for the log, not for clients.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using SqlValue = std::variant<int64_t, std::string>;

struct SqlResult {
    std::vector<std::vector<std::string>> rows;  // every column as text, NULL as ""
    int64_t changed = 0;                         // rows inserted, updated or deleted
};

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    // One statement; throws StoreError.
    virtual SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // A transaction that may write; Rollback never throws.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // False once the connection is lost and should be replaced.
    virtual bool Healthy() const = 0;
    // True when the database takes one writer at a time: the store then groups the writes
    // of concurrent requests into one transaction instead of leaving them to poll its lock.
    virtual bool OneWriter() const { return false; }
    // Throws StoreError when the connection no longer reaches the database it was opened on
    // (a SQLite file removed or replaced under the service), so no write vanishes.
    virtual void Check() {}
};

// The SQLite file a store's connections share: the first one creates it, the others must
// find that same file.
struct SqliteFile {
    explicit SqliteFile(std::filesystem::path p) : path(std::move(p)) {}
    std::filesystem::path path;
    bool opened = false;  // set by the first connection
    uint64_t device = 0, inode = 0;
};

// Created with its folder on first use; WAL so that readers do not wait for writers.
std::unique_ptr<SqlConnection> OpenSqlite(const std::shared_ptr<SqliteFile>& file);
// A libpq connection string: "postgresql://..." or "host=... dbname=...".
std::unique_ptr<SqlConnection> OpenPostgres(const std::string& conninfo);

}  // namespace zv::server
