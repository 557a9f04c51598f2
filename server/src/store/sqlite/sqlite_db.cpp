/*
 * Wraps one SQLite connection together with the statements, write transactions and read snapshots
 * that run on it. A Statement borrows its prepared statement from the connection's cache when
 * constructed and hands it back when destroyed, so repeated SQL is usually prepared once. Failures
 * to open, prepare, bind or step surface as SqliteError. Transaction, Snapshot and Statement hold
 * a reference to the connection and use it in their destructors, so they must be gone before it
 * is.
 */
#include "store/sqlite/sqlite_db.h"

namespace satzwerk::server
{

SqliteDb::SqliteDb(const std::string& path)
{
    // NOMUTEX leaves out SQLite's own lock on the connection; it relies on one thread at a time
    // using this object.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which carries the message and has to be
        // closed. The message is copied first because it belongs to the handle.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw SqliteError("cannot open database " + path + ": " + message, rc);
    }
    // Result codes now carry detail in their upper bits, so comparisons mask with 0xff:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
}

bool SqliteDb::try_begin_immediate()
{
    // The timeout is a setting of the whole connection, so it is restored right after this one
    // statement, before the result is looked at.
    sqlite3_busy_timeout(db_, 0);
    const int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busy_timeout_ms);
    if (rc == SQLITE_OK) {
        return true;
    }
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        return false;
    }
    fail("BEGIN IMMEDIATE");
}

namespace
{

// Enough for every statement the store runs; SQL built from data never gets here.
constexpr std::size_t max_kept_statements = 256;

} // namespace

SqliteDb::~SqliteDb()
{
    // Statements still open would keep the connection alive past sqlite3_close_v2.
    for (auto& [sql, statement] : kept_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db_);
}

sqlite3_stmt* SqliteDb::take(const char* sql)
{
    // The statement leaves the map while in use, so a nested use of the same SQL gets one of its
    // own instead of disturbing a running one.
    if (auto it = kept_.find(sql); it != kept_.end()) {
        sqlite3_stmt* statement = it->second;
        kept_.erase(it);
        return statement;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail("prepare");
    }
    return statement;
}

void SqliteDb::give_back(sqlite3_stmt* statement) noexcept
{
    // Resetting ends a read that stopped before its last row; otherwise it would hold its view of
    // the database open while cached.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    const char* sql = sqlite3_sql(statement);
    // When two statements for the same SQL were out at once, the first one back is kept and the
    // second ends here.
    if (kept_.size() >= max_kept_statements || sql == nullptr || kept_.contains(sql)) {
        sqlite3_finalize(statement);
        return;
    }
    try {
        kept_.emplace(sql, statement);
    } catch (...) {
        sqlite3_finalize(statement);
    }
}

void SqliteDb::run(const char* sql)
{
    Statement(*this, sql).run();
}

void SqliteDb::exec(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw SqliteError(message, rc);
    }
}

// Reads the connection's latest error, so call it directly after the SQLite call that failed.
void SqliteDb::fail(std::string_view what) const
{
    throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

Statement::Statement(SqliteDb& db, const char* sql) : db_(db), stmt_(db.take(sql)) {}

Statement::~Statement()
{
    db_.give_back(stmt_);
}

Statement& Statement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point into a temporary.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        db_.fail("bind");
    }
    return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        db_.fail("bind");
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) {
        db_.fail("bind");
    }
    return *this;
}

Statement& Statement::bind_null(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) {
        db_.fail("bind");
    }
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    db_.fail("step");
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

namespace
{

// Runs in destructors, so it must not throw. ROLLBACK can fail because SQLite has already rolled
// back by itself, as it may after a full disk.
void roll_back(SqliteDb& db) noexcept
{
    try {
        db.run("ROLLBACK");
    } catch (...) {
        // Nothing was committed; SQLite ends the transaction with the connection.
    }
}

} // namespace

std::string Statement::text(int column) const
{
    // The text call comes first because it may convert the value, and the byte count has to be
    // that of the converted one. NULL becomes an empty string; use is_null() to tell them apart.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(SqliteDb& db) : db_(db)
{
    // Taking the write lock before the first read means nothing read in the transaction can be
    // changed by another writer before it commits.
    db_.run("BEGIN IMMEDIATE");
}

// A transaction that did not start counts as done, so the destructor has nothing to roll back.
Transaction::Transaction(SqliteDb& db, std::try_to_lock_t) : db_(db), done_(!db.try_begin_immediate()) {}

Transaction::~Transaction()
{
    if (!done_) {
        roll_back(db_);
    }
}

void Transaction::commit()
{
    // If COMMIT throws, done_ stays false and the destructor rolls back.
    db_.run("COMMIT");
    done_ = true;
}

Snapshot::Snapshot(SqliteDb& db) : db_(db)
{
    // DEFERRED takes no lock yet; the first read fixes what the snapshot sees.
    db_.run("BEGIN DEFERRED");
}

Snapshot::~Snapshot()
{
    // Nothing was written: ending it either way only lets the snapshot go.
    roll_back(db_);
}

} // namespace satzwerk::server
