/*
 * Runs SQL on one libpq connection. Values travel apart from the SQL text, and the answer is
 * copied into plain strings before libpq's result is freed. A failed connection or statement
 * becomes a StoreError, while a failed rollback reports nothing.
 */
#include <libpq-fe.h>

#include <cstdlib>

#include "server/db.h"

namespace zv::server {
namespace {

class PostgresConnection final : public SqlConnection {
  public:
    explicit PostgresConnection(const std::string& conninfo)
        : conn_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The message may quote the host but never the password; the string itself is not
            // logged.
            std::string msg = PQerrorMessage(conn_);
            // The destructor does not run when the constructor throws, so the connection is freed
            // here, after its message has been copied.
            PQfinish(conn_);
            throw StoreError("cannot connect to PostgreSQL: " + msg);
        }
        Run("SET client_min_messages = warning", {});
    }

    ~PostgresConnection() override { PQfinish(conn_); }

    SqlResult Run(const std::string& sql, const std::vector<SqlValue>& params) override {
        std::vector<std::string> texts;
        texts.reserve(params.size());
        for (const SqlValue& p : params) {
            if (auto* n = std::get_if<int64_t>(&p))
                texts.push_back(std::to_string(*n));
            else
                texts.push_back(std::get<std::string>(p));
        }
        // These pointers lead into `texts`, which must not change until PQexecParams returns.
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (const std::string& t : texts) {
            values.push_back(t.c_str());
            lengths.push_back(int(t.size()));
            // Format 0 means text, for which libpq ignores the length.
            formats.push_back(0);
        }
        // Without a type list the server infers each parameter's type from the statement, so the
        // number 42 can travel as "42". The last 0 asks for text results.
        PGresult* res = PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(),
                                     lengths.data(), formats.data(), 0);
        ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string msg = PQresultErrorMessage(res);
            PQclear(res);
            throw StoreError("postgres: " + msg + " in: " + sql.substr(0, 80));
        }
        SqlResult result;
        int rows = PQntuples(res), columns = PQnfields(res);
        result.rows.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            // A NULL column arrives as an empty string, the same as an empty text.
            auto& row = result.rows.emplace_back();
            for (int c = 0; c < columns; ++c)
                row.emplace_back(PQgetvalue(res, r, c), size_t(PQgetlength(res, r, c)));
        }
        const char* changed = PQcmdTuples(res);
        // An UPDATE of three rows gives "3"; a statement such as BEGIN gives "", counted as 0.
        result.changed = changed && *changed ? std::atoll(changed) : 0;
        PQclear(res);
        return result;
    }

    void Begin() override { Run("BEGIN", {}); }
    void Commit() override { Run("COMMIT", {}); }
    void Rollback() noexcept override { PQclear(PQexec(conn_, "ROLLBACK")); }
    // The state libpq last saw; the server is not asked.
    bool Healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

  private:
    PGconn* conn_;
};

}  // namespace

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& conninfo) {
    return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace zv::server
