#pragma once

#include "store/store.h"

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace satzwerk::server
{

struct SqliteError : StoreError {
    SqliteError(const std::string& what, int code)
        : StoreError(what, (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED), code(code)
    {
    }
    int code;
};

// One connection, used by one thread at a time.
class SqliteDb
{
public:
    explicit SqliteDb(const std::string& path);
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Runs SQL text that may hold several statements (schema, settings).
    void exec(const char* sql);
    // Runs one statement, prepared once for the connection's life.
    void run(const char* sql);
    sqlite3* handle() const { return db_; }
    // BEGIN IMMEDIATE without waiting: false when another writer is at work.
    bool try_begin_immediate();
    [[noreturn]] void fail(std::string_view what) const;

    // Prepared statements are kept per connection: preparing costs far more
    // than running a small query. take() hands out the kept one for this SQL
    // (or a fresh one while that is in use); give_back() resets and keeps it.
    sqlite3_stmt* take(const char* sql);
    void give_back(sqlite3_stmt* statement) noexcept;

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> kept_;
};

constexpr int busy_timeout_ms = 10000;

// A prepared statement, borrowed from the connection for one use; bind with
// 1-based indexes.
class Statement
{
public:
    Statement(SqliteDb& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t value);
    Statement& bind_bool(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
    Statement& bind_null(int index);
    Statement& bind_blob(int index, std::string_view bytes);

    // True while a row is available.
    bool step();
    void run(); // step through to the end
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    bool is_null(int column) const;

private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(SqliteDb& db);
    // Without waiting for another writer: began() tells whether it started.
    Transaction(SqliteDb& db, std::try_to_lock_t);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    bool began() const { return !done_; }

private:
    SqliteDb& db_;
    bool done_ = false;
};

// A read transaction: every statement until the end of the scope sees the
// database as it was at the first one, whatever other connections write.
class Snapshot
{
public:
    explicit Snapshot(SqliteDb& db);
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    SqliteDb& db_;
};

} // namespace satzwerk::server
