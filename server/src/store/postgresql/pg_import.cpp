/*
 * Moves a whole SQLite database into a fresh PostgreSQL one. Both sides are first brought to their
 * current schema; then, inside one target transaction, the target is locked and checked for
 * emptiness, and rows are read from a source snapshot and inserted one by one. Most tables go
 * through a generic copy driven by a table of column lists, while the library history and the
 * single-row tables have code of their own. An exception at any point before the commit leaves the
 * transaction to roll back.
 */
#include "store/postgresql/pg_import.h"

#include "store/postgresql/pg_db.h"
#include "store/postgresql/pg_migrations.h"
#include "store/sqlite/sqlite_db.h"
#include "store/sqlite/sqlite_migrations.h"

#include <filesystem>
#include <set>

namespace satzwerk::server
{

namespace
{

struct TableCopy {
    const char* table;
    const char* columns;  // the same names on both sides
    const char* order_by; // creation order, kept through `seq` where there is one
    // Positions in `columns`, counted from 0, that hold numbers in SQLite but BOOLEAN in
    // PostgreSQL. For users, 5, 6 and 7 are is_admin, active and must_change_password.
    std::set<int> booleans;
};

// Parents before children, so that every reference finds its row.
const TableCopy tables[] = {
    {"users",
     "id, username, username_key, display_name, password_hash, is_admin, active, must_change_password, last_login, "
     "created_at",
     "created_at, rowid",
     {5, 6, 7}},
    {"departments", "id, name, created_at", "created_at, rowid", {}},
    {"memberships", "department_id, user_id, member_position, department_position", "rowid", {}},
    {"shares", "department_id, position, item_type, item_id", "rowid", {}},
    {"sessions", "token_digest, user_id, created_at, last_used", "rowid", {}},
    {"deleted_ids", "kind, id", "rowid", {}},
    {"login_failures", "name_key, address, at", "rowid", {}},
    {"login_successes", "address, name_key, at", "rowid", {}},
    {"audit_log",
     "at, actor_id, actor_name, action, subject_type, subject_id, subject_name, details, address",
     "seq",
     {}},
};

int column_count(const char* columns)
{
    // One more than the commas: "id, name, created_at" has two, so three columns. An expression
    // containing a comma would be miscounted.
    int count = 1;
    for (const char* c = columns; *c; ++c) {
        count += *c == ',';
    }
    return count;
}

std::size_t copy_table(SqliteDb& source, PgDb& target, const TableCopy& copy)
{
    const int columns = column_count(copy.columns);
    std::string placeholders;
    for (int i = 1; i <= columns; ++i) {
        // Three columns give "$1, $2, $3".
        placeholders += (i > 1 ? ", $" : "$") + std::to_string(i);
    }
    // Table and column names cannot be sent as parameters, so they are joined into the text; they
    // come from the constants in this file. The row values do go as parameters.
    const std::string insert =
        std::string("INSERT INTO ") + copy.table + " (" + copy.columns + ") VALUES (" + placeholders + ")";
    Statement rows(
        source, (std::string("SELECT ") + copy.columns + " FROM " + copy.table + " ORDER BY " + copy.order_by).c_str());
    std::size_t count = 0;
    while (rows.step()) {
        PgParams params;
        for (int i = 0; i < columns; ++i) {
            if (rows.is_null(i)) {
                params.null();
            } else if (copy.booleans.contains(i)) {
                params.boolean(rows.integer(i) != 0);
            } else {
                // Numbers travel as text too: PostgreSQL reads each parameter as the type of its
                // target column.
                params.text(rows.text(i));
            }
        }
        // Where the target has a `seq` column it is not in the list, so its default numbers the
        // rows in the order they are inserted here.
        target.exec(insert.c_str(), params);
        ++count;
    }
    return count;
}

// The saved library states: their binary columns become bytea.
std::size_t copy_history(SqliteDb& source, PgDb& target)
{
    // Not an entry in the table list because the last column has another name on the target
    // (full_state) and two columns need converting to bytea.
    Statement states(source, "SELECT version, saved_at, author_id, author_name, summary, changes, full "
                             "FROM library_states ORDER BY version");
    std::size_t count = 0;
    while (states.step()) {
        PgParams params;
        params.integer(states.integer(0))
            .integer(states.integer(1))
            .text(states.text(2))
            .text(states.text(3))
            .text(states.text(4));
        states.is_null(5) ? params.null() : params.text(to_bytea(states.text(5)));
        states.is_null(6) ? params.null() : params.text(to_bytea(states.text(6)));
        target.exec("INSERT INTO library_states (version, saved_at, author_id, author_name, summary, changes, "
                    "full_state) VALUES ($1, $2, $3, $4, $5, $6::bytea, $7::bytea)",
                    params);
        ++count;
    }
    // After the states, since each item row refers to a version that must already exist.
    copy_table(source, target, {"library_state_items", "item_id, version", "version, item_id", {}});
    return count;
}

bool target_is_empty(PgDb& target)
{
    // The library row is never absent after the migrations, so it counts as empty while it still
    // has the values they insert: version 1 and no folders. Were the row missing, the answer would
    // be NULL at best, which reads as false and refuses the import.
    return target
        .exec("SELECT NOT EXISTS (SELECT 1 FROM users) AND NOT EXISTS (SELECT 1 FROM departments) "
              "AND NOT EXISTS (SELECT 1 FROM sessions) AND NOT EXISTS (SELECT 1 FROM deleted_ids) "
              "AND (SELECT version = 1 AND folders = '[]' FROM library WHERE id = 1)")
        .boolean(0, 0);
}

} // namespace

ImportCounts import_sqlite_into_pg(const std::string& sqlite_path, const std::string& conninfo)
{
    if (!std::filesystem::is_regular_file(sqlite_path)) {
        throw StoreError("Die SQLite-Datenbank " + sqlite_path + " gibt es nicht.", false);
    }
    SqliteDb source(sqlite_path);
    source.exec("PRAGMA busy_timeout = 10000");
    try {
        Statement check(source, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'library'");
        if (!check.step()) {
            // The empty message is never seen: the handler below replaces it, so a file that
            // cannot be queried and one without the table get the same answer.
            throw StoreError("", false);
        }
    } catch (const StoreError&) {
        throw StoreError(sqlite_path + " ist keine Satzwerk-Datenbank.", false);
    }
    // Older files get the steps a server start would give them.
    apply_migrations(source);

    PgDb target(conninfo);
    // Before the transaction, because each migration step opens and commits its own. The schema
    // therefore stays in place even if the copy is refused or rolled back.
    apply_pg_migrations(target);
    PgTransaction tx(target);
    // Keeps servers that may already run on the target from writing meanwhile.
    target.exec("SELECT pg_advisory_xact_lock(7385017)");
    // Other sessions can still read these tables but not write to them until the commit, so what
    // the check below finds in them stays true during the copy.
    target.exec("LOCK TABLE users, departments, sessions, library IN EXCLUSIVE MODE");
    if (!target_is_empty(target)) {
        throw StoreError("Die PostgreSQL-Datenbank ist nicht leer; es wird nichts kopiert.", false);
    }
    // One moment of the source, even while a server keeps writing to it.
    Snapshot snapshot(source);
    ImportCounts counts;
    for (const auto& table : tables) {
        const std::size_t rows = copy_table(source, target, table);
        // Only these three are reported; the other tables are copied without a count.
        if (std::string_view(table.table) == "users") {
            counts.users = rows;
        } else if (std::string_view(table.table) == "departments") {
            counts.departments = rows;
        } else if (std::string_view(table.table) == "sessions") {
            counts.sessions = rows;
        }
    }
    counts.library_states = copy_history(source, target);
    Statement library(source, "SELECT version, folders FROM library WHERE id = 1");
    library.step();
    counts.library_version = library.integer(0);
    // An update, since the migrations have already inserted row 1 and the table allows no other.
    // The same goes for revisions below.
    target.exec("UPDATE library SET version = $1, folders = $2 WHERE id = 1",
                PgParams().integer(library.integer(0)).text(library.text(1)));
    Statement revisions(source, "SELECT access FROM revisions WHERE id = 1");
    revisions.step();
    // Only `access` is carried over; the target's `accounts` counter keeps its own value.
    target.exec("UPDATE revisions SET access = $1 WHERE id = 1", PgParams().integer(revisions.integer(0)));
    tx.commit();
    return counts;
}

} // namespace satzwerk::server
