#include "store/postgresql/pg_migrations.h"

#include "log.h"

#include <array>
#include <string>

namespace satzwerk::server
{

namespace
{

// Any number that is ours alone among the advisory locks of this database.
constexpr const char* migration_lock = "SELECT pg_advisory_lock(7385016)";
constexpr const char* migration_unlock = "SELECT pg_advisory_unlock(7385016)";

// Never edit a step once released; append a new one instead. The steps
// follow those of the embedded database, so `migrate-sqlite` maps one onto
// the other table by table. `seq` keeps the order of creation.
constexpr std::array migrations = {
    // 1: accounts, departments, shares, sessions and the library
    R"sql(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL,
    username_key TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    is_admin BOOLEAN NOT NULL DEFAULT FALSE,
    active BOOLEAN NOT NULL DEFAULT TRUE,
    must_change_password BOOLEAN NOT NULL DEFAULT TRUE,
    last_login BIGINT,
    created_at BIGINT NOT NULL,
    seq BIGSERIAL NOT NULL
);
CREATE TABLE departments (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    seq BIGSERIAL NOT NULL
);
CREATE TABLE memberships (
    department_id TEXT NOT NULL REFERENCES departments(id) ON DELETE CASCADE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    member_position BIGINT NOT NULL,
    department_position BIGINT NOT NULL,
    PRIMARY KEY (department_id, user_id)
);
CREATE INDEX memberships_by_user ON memberships(user_id);
CREATE TABLE shares (
    department_id TEXT NOT NULL REFERENCES departments(id) ON DELETE CASCADE,
    position BIGINT NOT NULL,
    item_type TEXT NOT NULL CHECK (item_type IN ('folder', 'snippet')),
    item_id TEXT NOT NULL,
    PRIMARY KEY (department_id, item_type, item_id)
);
CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    last_used BIGINT NOT NULL
);
CREATE INDEX sessions_by_user ON sessions(user_id);
CREATE TABLE library (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    version BIGINT NOT NULL,
    folders TEXT NOT NULL
);
INSERT INTO library (id, version, folders) VALUES (1, 1, '[]');
CREATE TABLE revisions (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    access BIGINT NOT NULL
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
    at BIGINT NOT NULL
);
CREATE INDEX login_failures_by_name ON login_failures(name_key, at);
CREATE INDEX login_failures_by_address ON login_failures(address, at);
CREATE INDEX login_failures_by_time ON login_failures(at);
CREATE TABLE login_successes (
    address TEXT NOT NULL,
    name_key TEXT NOT NULL,
    at BIGINT NOT NULL,
    PRIMARY KEY (address, name_key)
);
CREATE INDEX login_successes_by_time ON login_successes(at);
)sql",
    // 3: a counter that every change to an account or a session moves,
    // whoever makes it (any server, the command line, an administrator with
    // psql), so a server knows when what it remembers of them is out of
    // date. Sessions only used again (last_used moving forward) leave it
    // alone. The triggers run at commit, so the counter's row is always the
    // last lock a transaction takes and concurrent writers cannot deadlock
    // on it.
    R"sql(
ALTER TABLE revisions ADD COLUMN accounts BIGINT NOT NULL DEFAULT 0;
CREATE FUNCTION satzwerk_accounts_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE revisions SET accounts = accounts + 1 WHERE id = 1;
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER account_changed
AFTER UPDATE OF id, username, display_name, password_hash, is_admin, active, must_change_password ON users
DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION satzwerk_accounts_changed();
CREATE CONSTRAINT TRIGGER account_deleted AFTER DELETE ON users
DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION satzwerk_accounts_changed();
CREATE CONSTRAINT TRIGGER session_ended AFTER DELETE ON sessions
DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION satzwerk_accounts_changed();
CREATE CONSTRAINT TRIGGER session_changed AFTER UPDATE ON sessions
DEFERRABLE INITIALLY DEFERRED FOR EACH ROW
WHEN (NEW.last_used < OLD.last_used OR NEW.user_id IS DISTINCT FROM OLD.user_id
      OR NEW.token_digest IS DISTINCT FROM OLD.token_digest)
EXECUTE FUNCTION satzwerk_accounts_changed();
)sql",
    // 4: the library's history and the audit log (as in the embedded database).
    R"sql(
CREATE TABLE library_states (
    version BIGINT PRIMARY KEY,
    saved_at BIGINT NOT NULL,
    author_id TEXT NOT NULL DEFAULT '',
    author_name TEXT NOT NULL DEFAULT '',
    summary TEXT NOT NULL DEFAULT '{}',
    changes BYTEA,
    full_state BYTEA
);
CREATE INDEX library_states_by_author ON library_states(author_id, version);
CREATE INDEX library_states_by_time ON library_states(saved_at);
CREATE TABLE library_state_items (
    item_id TEXT NOT NULL,
    version BIGINT NOT NULL REFERENCES library_states(version) ON DELETE CASCADE,
    PRIMARY KEY (item_id, version)
);
CREATE INDEX library_state_items_by_version ON library_state_items(version);
CREATE TABLE audit_log (
    seq BIGSERIAL PRIMARY KEY,
    at BIGINT NOT NULL,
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

int schema_version(PgDb& db)
{
    db.exec(
        "CREATE TABLE IF NOT EXISTS schema_version (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)");
    db.exec("INSERT INTO schema_version (id, version) VALUES (1, 0) ON CONFLICT (id) DO NOTHING");
    return static_cast<int>(db.exec("SELECT version FROM schema_version WHERE id = 1").integer(0, 0));
}

void migrate_locked(PgDb& db)
{
    const int known = static_cast<int>(migrations.size());
    const int found = schema_version(db);
    if (found > known) {
        throw StoreError("the database was written by a newer satzwerk-server (schema " + std::to_string(found) + ")",
                         false);
    }
    for (int step = found; step < known; ++step) {
        PgTransaction tx(db);
        db.exec(migrations[static_cast<std::size_t>(step)]);
        db.exec("UPDATE schema_version SET version = $1 WHERE id = 1", PgParams().integer(step + 1));
        tx.commit();
        log_line("info", "migration", {{"schema", std::to_string(step + 1)}});
    }
}

} // namespace

void apply_pg_migrations(PgDb& db)
{
    db.exec(migration_lock);
    try {
        migrate_locked(db);
    } catch (...) {
        if (PQstatus(db.handle()) == CONNECTION_OK) {
            PQclear(PQexec(db.handle(), "SELECT pg_advisory_unlock_all()"));
        }
        throw;
    }
    db.exec(migration_unlock);
}

} // namespace satzwerk::server
