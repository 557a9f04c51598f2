#pragma once

#include "store/store.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk::server
{

// Parameters of one query, sent apart from its text ($1, $2, …), so no
// value can change what the statement does.
class PgParams
{
public:
    PgParams& text(std::string_view value);
    PgParams& integer(std::int64_t value) { return text(std::to_string(value)); }
    PgParams& boolean(bool value) { return text(value ? "t" : "f"); }
    PgParams& null();

    int size() const { return static_cast<int>(values_.size()); }
    std::vector<const char*> pointers() const;

private:
    std::vector<std::optional<std::string>> values_;
};

// One answer; rows and columns count from 0.
class PgResult
{
public:
    explicit PgResult(PGresult* result) : result_(result, &PQclear) {}

    int rows() const { return PQntuples(result_.get()); }
    std::int64_t affected() const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const;
    bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

// One connection, used by one thread at a time. A connection that was lost
// is opened again before its next query.
class PgDb
{
public:
    explicit PgDb(std::string conninfo);
    ~PgDb();
    PgDb(const PgDb&) = delete;
    PgDb& operator=(const PgDb&) = delete;

    // StoreUnavailable when the database cannot be reached or did not
    // answer in time, StoreError for any other failure.
    PgResult exec(const char* sql, const PgParams& params = {});
    PGconn* handle() const { return conn_; }
    // From now on (also after reconnecting) statements and lock waits are
    // bounded by the database, and an answer that does not come is given up:
    // a stuck database costs a request seconds, not a thread for good.
    void limit_time();
    // Ends the open transaction; failures are left to the next query.
    void roll_back();

    // Called after every transaction that announced a change has ended,
    // committed or not (what was kept in memory may be out of date then).
    void on_announced_change_ended(std::function<void()> hook) { announced_change_ended_ = std::move(hook); }
    // Within a transaction: it announces a change.
    void announcing() { announcing_ = true; }
    void transaction_ended();

private:
    void connect();
    bool closed_by_server();
    void apply_time_limits();
    PGresult* run(const char* sql, const PgParams& params);
    bool wait_for_socket(short events, std::chrono::steady_clock::time_point deadline);

    std::string conninfo_;
    PGconn* conn_ = nullptr;
    bool time_limits_ = false;
    bool timed_out_ = false;
    bool announcing_ = false;
    std::function<void()> announced_change_ended_;
};

// A transaction; rolls back unless committed.
class PgTransaction
{
public:
    explicit PgTransaction(PgDb& db, const char* begin = "BEGIN");
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void commit();

private:
    PgDb& db_;
    bool done_ = false;
};

// Binary values travel as bytea's hex text form, in parameters and answers.
std::string to_bytea(std::string_view bytes);
std::string from_bytea(const std::string& text);

// True for "postgresql://…" and "postgres://…".
bool is_postgresql_url(std::string_view db);

// The connection string with any password replaced, fit for a log line.
std::string redacted_url(std::string_view url);

} // namespace satzwerk::server
