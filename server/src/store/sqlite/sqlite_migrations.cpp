#include "store/sqlite/sqlite_migrations.h"

#include "log.h"

#include <array>
#include <string>

namespace satzwerk::server
{

namespace
{

// Never edit a step once released; append a new one instead.
constexpr std::array migrations = {
    // 1: accounts, departments, shares, sessions and the library
    R"sql(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL,
    username_key TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    is_admin INTEGER NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1,
    must_change_password INTEGER NOT NULL DEFAULT 1,
    last_login INTEGER,
    created_at INTEGER NOT NULL
);
CREATE TABLE departments (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE memberships (
    department_id TEXT NOT NULL REFERENCES departments(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    member_position INTEGER NOT NULL,
    department_position INTEGER NOT NULL,
    PRIMARY KEY (department_id, user_id)
);
CREATE INDEX memberships_by_user ON memberships(user_id);
CREATE TABLE shares (
    department_id TEXT NOT NULL REFERENCES departments(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    item_type TEXT NOT NULL CHECK (item_type IN ('folder', 'snippet')),
    item_id TEXT NOT NULL,
    PRIMARY KEY (department_id, item_type, item_id)
);
CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at INTEGER NOT NULL,
    last_used INTEGER NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE library (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    version INTEGER NOT NULL,
    folders TEXT NOT NULL
);
INSERT INTO library (id, version, folders) VALUES (1, 1, '[]');
CREATE TABLE revisions (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    access INTEGER NOT NULL
);
INSERT INTO revisions (id, access) VALUES (1, 1);
)sql",
    // 2: ids of deleted users and departments; the sign-in throttle's memory
    R"sql(
CREATE TABLE deleted_ids (
    kind TEXT NOT NULL CHECK (kind IN ('user', 'department')),
    id TEXT NOT NULL,
    PRIMARY KEY (kind, id)
);
CREATE TABLE login_failures (
    name_key TEXT NOT NULL,
    address TEXT NOT NULL,
    at INTEGER NOT NULL
);
CREATE INDEX login_failures_by_name ON login_failures(name_key, at);
CREATE INDEX login_failures_by_address ON login_failures(address, at);
CREATE INDEX login_failures_by_time ON login_failures(at);
CREATE TABLE login_successes (
    address TEXT NOT NULL,
    name_key TEXT NOT NULL,
    at INTEGER NOT NULL,
    PRIMARY KEY (address, name_key)
);
CREATE INDEX login_successes_by_time ON login_successes(at);
)sql",
    // 3: a counter that every change to an account or a session moves,
    // whoever makes it (this server, the command line, another process), so
    // a running server knows when what it remembers of them is out of date.
    // Sessions only used again (last_used moving forward) leave it alone.
    R"sql(
ALTER TABLE revisions ADD COLUMN accounts INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER account_changed
AFTER UPDATE OF id, username, display_name, password_hash, is_admin, active, must_change_password ON users
BEGIN
    UPDATE revisions SET accounts = accounts + 1 WHERE id = 1;
END;
CREATE TRIGGER account_deleted AFTER DELETE ON users
BEGIN
    UPDATE revisions SET accounts = accounts + 1 WHERE id = 1;
END;
CREATE TRIGGER session_ended AFTER DELETE ON sessions
BEGIN
    UPDATE revisions SET accounts = accounts + 1 WHERE id = 1;
END;
CREATE TRIGGER session_changed AFTER UPDATE ON sessions
WHEN NEW.last_used < OLD.last_used OR NEW.user_id IS NOT OLD.user_id OR NEW.token_digest IS NOT OLD.token_digest
BEGIN
    UPDATE revisions SET accounts = accounts + 1 WHERE id = 1;
END;
)sql",
    // 4: the library's history and the audit log. A state keeps the change
    // against the state before it (`changes`, a gzip'd JSON delta) and now
    // and then the whole tree (`full`, gzip'd JSON) to rebuild states from.
    R"sql(
CREATE TABLE library_states (
    version INTEGER PRIMARY KEY,
    saved_at INTEGER NOT NULL,
    author_id TEXT NOT NULL DEFAULT '',
    author_name TEXT NOT NULL DEFAULT '',
    summary TEXT NOT NULL DEFAULT '{}',
    changes BLOB,
    full BLOB
);
CREATE INDEX library_states_by_author ON library_states(author_id, version);
CREATE INDEX library_states_by_time ON library_states(saved_at);
CREATE TABLE library_state_items (
    item_id TEXT NOT NULL,
    version INTEGER NOT NULL REFERENCES library_states(version) ON DELETE CASCADE,
    PRIMARY KEY (item_id, version)
) WITHOUT ROWID;
CREATE INDEX library_state_items_by_version ON library_state_items(version);
CREATE TABLE audit_log (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    at INTEGER NOT NULL,
    actor_id TEXT NOT NULL DEFAULT '',
    actor_name TEXT NOT NULL DEFAULT '',
    action TEXT NOT NULL,
    subject_type TEXT NOT NULL DEFAULT '',
    subject_id TEXT NOT NULL DEFAULT '',
    subject_name TEXT NOT NULL DEFAULT '',
    details TEXT NOT NULL DEFAULT '{}',
    address TEXT NOT NULL DEFAULT ''
);
CREATE INDEX audit_log_by_time ON audit_log(at);
CREATE INDEX audit_log_by_actor ON audit_log(actor_id, seq);
CREATE INDEX audit_log_by_subject ON audit_log(subject_id, seq);
)sql",
};

int schema_version(SqliteDb& db)
{
    Statement st(db, "PRAGMA user_version");
    st.step();
    return static_cast<int>(st.integer(0));
}

} // namespace

void apply_migrations(SqliteDb& db)
{
    const int known = static_cast<int>(migrations.size());
    if (schema_version(db) > known) {
        throw SqliteError("the database was written by a newer satzwerk-server (schema " +
                              std::to_string(schema_version(db)) + ")",
                          SQLITE_ERROR);
    }
    for (int step = schema_version(db); step < known; ++step) {
        Transaction tx(db);
        // Re-read inside the transaction: another process may have migrated meanwhile.
        if (schema_version(db) != step) {
            continue;
        }
        db.exec(migrations[static_cast<std::size_t>(step)]);
        db.exec(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
        tx.commit();
        log_line("info", "migration", {{"schema", std::to_string(step + 1)}});
    }
}

} // namespace satzwerk::server
