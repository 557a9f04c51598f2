/*
 * Creates and drops databases for the tests and runs SQL on them, on PostgreSQL or SQLite. An
 * environment variable selects PostgreSQL by naming a file whose first line is the cluster's URL.
 * run_sql() tells the two apart by the prefix of the database string, so the URL from
 * create_postgresql_database() can be passed to it and later to drop_postgresql_database().
 */
#include "support/database.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace satzwerk::test
{

namespace
{

std::string cluster_url()
{
    const char* pointer = std::getenv("SATZWERK_TEST_POSTGRESQL");
    // Unset or empty gives an empty URL, while a variable that names a missing or empty file is an
    // error.
    if (!pointer || !*pointer) {
        return {};
    }
    std::ifstream in(pointer);
    std::string url;
    std::getline(in, url);
    if (url.empty()) {
        throw std::runtime_error(std::string("no test cluster running (") + pointer + " is missing)");
    }
    return url;
}

// The URL with another database name in place of the last path part.
std::string with_database(const std::string& url, const std::string& name)
{
    return url.substr(0, url.rfind('/') + 1) + name;
}

std::string run_pg(const std::string& url, const std::string& sql)
{
    // PQconnectdb can return an object even when connecting fails; the unique_ptr frees it on the
    // throwing paths too.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(conn.get()));
    }
    // Hides notices such as the one DROP DATABASE IF EXISTS gives when there is nothing to drop.
    PQclear(PQexec(conn.get(), "SET client_min_messages = warning"));
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        throw std::runtime_error(PQresultErrorMessage(result.get()));
    }
    if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0 && !PQgetisnull(result.get(), 0, 0)) {
        return PQgetvalue(result.get(), 0, 0);
    }
    return {};
}

} // namespace

bool on_postgresql()
{
    const char* pointer = std::getenv("SATZWERK_TEST_POSTGRESQL");
    return pointer && *pointer;
}

std::string create_postgresql_database()
{
    static std::atomic<int> counter{0};
    const std::string base = cluster_url();
    // The process id separates test programs running side by side, the counter the databases
    // within one.
    const std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // Removes a leftover from an earlier process with the same id. The two statements go out
    // separately because CREATE DATABASE cannot run inside a transaction, which a joint string
    // would form.
    run_pg(base, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    run_pg(base, "CREATE DATABASE " + name);
    return with_database(base, name);
}

void drop_postgresql_database(const std::string& url)
{
    const std::string name = url.substr(url.rfind('/') + 1);
    // A database cannot be dropped over a connection to itself, hence the detour through
    // "postgres". FORCE ends connections that are still open.
    run_pg(with_database(url, "postgres"), "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::string run_sql(const std::string& database, const std::string& sql)
{
    if (database.starts_with("postgresql://")) {
        return run_pg(database, sql);
    }
    const std::filesystem::path db = database;
    sqlite3* handle = nullptr;
    if (sqlite3_open(db.c_str(), &handle) != SQLITE_OK) {
        // A failed open usually leaves a handle as well, and it has to be closed.
        sqlite3_close(handle);
        throw std::runtime_error("cannot open " + db.string());
    }
    // Waits up to 10 s for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(handle, 10000);
    std::string first;
    sqlite3_stmt* stmt = nullptr;
    const char* rest = sql.c_str();
    // Each prepare compiles one statement and moves rest behind it. Trailing blanks or a comment
    // give no statement, which ends the loop.
    while (*rest) {
        if (sqlite3_prepare_v2(handle, rest, -1, &stmt, &rest) != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(handle);
            sqlite3_close(handle);
            throw std::runtime_error(message);
        }
        if (!stmt) {
            break;
        }
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // Keeps the first non-empty value of the first column across all statements; on
            // PostgreSQL the result comes from the last statement.
            if (first.empty() && sqlite3_column_text(stmt, 0)) {
                first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            }
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            // The message is copied before closing, which invalidates sqlite's own text.
            const std::string message = sqlite3_errmsg(handle);
            sqlite3_close(handle);
            throw std::runtime_error(message);
        }
    }
    sqlite3_close(handle);
    return first;
}

} // namespace satzwerk::test
