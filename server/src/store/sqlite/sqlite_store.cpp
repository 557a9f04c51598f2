/*
 * Stores accounts, departments, sessions, the library with its history, the audit log and sign-in
 * records in SQLite, using a fixed pool of connections. A method that needs the database leases a
 * connection, waits if none is idle, and gives it back at the end of its scope. Writes that belong
 * together share a Transaction, so an early return or exception undoes them all; reads that must
 * agree share a Snapshot. The lease has to be declared before the transactions and statements that
 * use it, so that it is destroyed after them. Counters in the revisions and library tables tell
 * callers when something they remember has changed.
 */
#include "store/sqlite/sqlite_store.h"

#include "store/history_rows.h"
#include "store/sqlite/sqlite_migrations.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace satzwerk::server
{

// Holds one pooled connection for a scope and returns it in the destructor, also when an exception
// passes through. It can be neither copied nor moved; lease() can still return it because the
// object is built directly in the caller's variable.
class SqliteStore::Lease
{
public:
    Lease(SqliteStore& owner, std::unique_ptr<SqliteDb> db) : owner_(owner), db_(std::move(db)) {}
    ~Lease() { owner_.give_back(std::move(db_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    SqliteDb& operator*() { return *db_; }

private:
    SqliteStore& owner_;
    std::unique_ptr<SqliteDb> db_;
};

namespace
{

std::unique_ptr<SqliteDb> open_connection(const std::string& path)
{
    auto db = std::make_unique<SqliteDb>(path);
    // In WAL mode readers carry on while one connection writes, which is what makes several
    // connections worthwhile.
    db->exec("PRAGMA journal_mode = WAL");
    // FULL: a write that was answered survives a crash or a power cut.
    db->exec("PRAGMA synchronous = FULL");
    // SQLite keeps this setting per connection and has it off by default. Without it the ON DELETE
    // CASCADE rules that delete_row() and thin_history() depend on would not run.
    db->exec("PRAGMA foreign_keys = ON");
    return db;
}

// The order must match the offsets in read_user(). The names are unqualified and session() joins
// them with the sessions table, so adding a column that both tables have, such as created_at,
// would make that query ambiguous.
constexpr const char* user_columns = "id, username, display_name, password_hash, is_admin, active, "
                                     "must_change_password, COALESCE(last_login, 0)";

// `first` is the column where the user's fields begin: session() selects last_used ahead of them
// and passes 1. department_ids is not filled in here; load_user() and read_users() do that.
UserRecord read_user(const Statement& st, int first = 0)
{
    UserRecord user;
    user.id = st.text(first);
    user.username = st.text(first + 1);
    user.display_name = st.text(first + 2);
    user.password_hash = st.text(first + 3);
    user.is_admin = st.boolean(first + 4);
    user.active = st.boolean(first + 5);
    user.must_change_password = st.boolean(first + 6);
    user.last_login = st.integer(first + 7);
    return user;
}

std::vector<std::string> department_ids_of(SqliteDb& db, const std::string& user_id)
{
    Statement st(db, "SELECT department_id FROM memberships WHERE user_id = ?1 ORDER BY department_position");
    st.bind(1, user_id);
    std::vector<std::string> ids;
    while (st.step()) {
        ids.push_back(st.text(0));
    }
    return ids;
}

// `where` is a column name that becomes part of the SQL text, so it must come from the code, while
// the key is bound. As the text takes just a few forms, its statement can be reused from the
// cache.
std::optional<UserRecord> load_user(SqliteDb& db, const char* where, const std::string& key)
{
    const std::string sql = std::string("SELECT ") + user_columns + " FROM users WHERE " + where + " = ?1";
    Statement st(db, sql.c_str());
    st.bind(1, key);
    if (!st.step()) {
        return std::nullopt;
    }
    UserRecord user = read_user(st);
    user.department_ids = department_ids_of(db, user.id);
    return user;
}

// `sql` must take the id as its one parameter; finding a row is the answer, whatever the row
// holds.
bool exists(SqliteDb& db, const char* sql, const std::string& id)
{
    Statement st(db, sql);
    st.bind(1, id);
    return st.step();
}

// Call it inside the transaction that makes the change, so that the counter and the change become
// visible together or not at all.
void bump_access(SqliteDb& db)
{
    db.run("UPDATE revisions SET access = access + 1 WHERE id = 1");
}

// One side of the membership table: `owner` holds the list being set and
// `position` orders it; on the `other` side newcomers are listed last.
struct MembershipSide {
    const char* owner;
    const char* other;
    const char* position;
    const char* other_position;
};

// With user_side, a user's departments are numbered in department_position, and the place the user
// already has in each department's member list stays as it is. department_side is the mirror
// image.
constexpr MembershipSide user_side{"user_id", "department_id", "department_position", "member_position"};
constexpr MembershipSide department_side{"department_id", "user_id", "member_position", "department_position"};

// Makes the owner's list exactly `wanted`, in that order.
void set_memberships(SqliteDb& db, const MembershipSide& side, const std::string& owner,
                     const std::vector<std::string>& wanted)
{
    const std::string owner_column = side.owner;
    const std::string other_column = side.other;
    const std::unordered_set<std::string> keep(wanted.begin(), wanted.end());
    // The ids are collected first and deleted after the query has ended, so the table does not
    // change under a running read.
    std::vector<std::string> gone;
    {
        Statement current(db, ("SELECT " + other_column + " FROM memberships WHERE " + owner_column + " = ?1").c_str());
        current.bind(1, owner);
        while (current.step()) {
            if (!keep.contains(current.text(0))) {
                gone.push_back(current.text(0));
            }
        }
    }
    const std::string pair = " WHERE " + owner_column + " = ?1 AND " + other_column + " = ?2";
    for (const auto& other : gone) {
        Statement del(db, ("DELETE FROM memberships" + pair).c_str());
        del.bind(1, owner).bind(2, other).run();
    }
    const std::string update = std::string("UPDATE memberships SET ") + side.position + " = ?3" + pair;
    // An empty list gives MAX = NULL, so COALESCE yields -1 and the newcomer gets position 0; with
    // positions 0 to 2 taken it gets 3.
    const std::string last_other = std::string("SELECT COALESCE(MAX(") + side.other_position +
                                   "), -1) + 1 FROM memberships WHERE " + other_column + " = ?1";
    const std::string insert = "INSERT INTO memberships (" + owner_column + ", " + other_column + ", " + side.position +
                               ", " + side.other_position + ") VALUES (?1, ?2, ?3, ?4)";
    // Going from [A, B] to [B, C]: A was deleted above, B is updated to position 0, and C, which
    // has no row to update, is inserted at position 1.
    std::int64_t position = 0;
    for (const auto& other : wanted) {
        Statement st(db, update.c_str());
        st.bind(1, owner).bind(2, other).bind(3, position).run();
        // An UPDATE counts the rows it matched even when the value stays the same, so 0 means the
        // pair has no row yet. An id listed twice finds its own row the second time and ends up at
        // the later position.
        if (sqlite3_changes(db.handle()) == 0) {
            Statement next(db, last_other.c_str());
            next.bind(1, other);
            next.step();
            const std::int64_t other_position = next.integer(0);
            Statement add(db, insert.c_str());
            add.bind(1, owner).bind(2, other).bind(3, position).bind(4, other_position).run();
        }
        ++position;
    }
}

// Meant to be asked after a change but before its commit, so that the caller can still back out by
// returning.
bool has_active_admin(SqliteDb& db)
{
    Statement st(db, "SELECT 1 FROM users WHERE is_admin = 1 AND active = 1 LIMIT 1");
    return st.step();
}

// The listed ids that still exist, in order. Ids deleted since are dropped;
// nothing when one of them never existed.
std::optional<std::vector<std::string>> existing_ids(SqliteDb& db, const char* table, const char* kind,
                                                     const std::vector<std::string>& ids)
{
    // Both statements are prepared once and reused for the whole list. With a present, b deleted
    // earlier and x never stored, [a, b] gives [a], while [a, x] gives nothing.
    Statement present(db, (std::string("SELECT 1 FROM ") + table + " WHERE id = ?1").c_str());
    Statement deleted(db, "SELECT 1 FROM deleted_ids WHERE kind = ?1 AND id = ?2");
    std::vector<std::string> kept;
    for (const auto& id : ids) {
        // A statement that has been stepped refuses new bindings until it is reset.
        present.reset();
        present.bind(1, id);
        if (present.step()) {
            kept.push_back(id);
            continue;
        }
        deleted.reset();
        deleted.bind(1, kind).bind(2, id);
        // An id in neither table fails the whole list, so the caller can reject it instead of
        // storing a part.
        if (!deleted.step()) {
            return std::nullopt;
        }
    }
    return kept;
}

// Deletes one row and remembers its id, so lists that still name it later
// are told apart from lists with made-up ids. Memberships, shares and
// sessions go with the row (ON DELETE CASCADE).
WriteResult delete_row(SqliteDb& db, const char* table, const char* kind, const std::string& id)
{
    Transaction tx(db);
    Statement st(db, (std::string("DELETE FROM ") + table + " WHERE id = ?1").c_str());
    st.bind(1, id).run();
    // Rows removed by the cascade are not counted here, so 0 means that the row itself was not
    // there.
    if (sqlite3_changes(db.handle()) == 0) {
        return WriteResult::not_found;
    }
    // The row is already gone at this point, so a deleted administrator no longer counts.
    // Returning without a commit brings it back along with everything the cascade removed.
    if (!has_active_admin(db)) {
        return WriteResult::last_admin;
    }
    // existing_ids() looks here later, which is why the id is stored in the same transaction as
    // the delete.
    Statement remember(db, "INSERT OR IGNORE INTO deleted_ids (kind, id) VALUES (?1, ?2)");
    remember.bind(1, kind).bind(2, id).run();
    bump_access(db);
    tx.commit();
    return WriteResult::ok;
}

// Runs two queries and joins them in memory instead of asking for the departments of each user
// separately. The caller supplies the snapshot that keeps the two in step.
std::vector<UserRecord> read_users(SqliteDb& db)
{
    // created_at has a resolution of one second, so rowid settles the order of users created
    // within the same second.
    const std::string sql = std::string("SELECT ") + user_columns + " FROM users ORDER BY created_at, rowid";
    Statement st(db, sql.c_str());
    std::vector<UserRecord> result;
    while (st.step()) {
        result.push_back(read_user(st));
    }
    Statement memberships(db, "SELECT user_id, department_id FROM memberships ORDER BY user_id, department_position");
    std::unordered_map<std::string, std::vector<std::string>> by_user;
    while (memberships.step()) {
        // Rows arrive sorted by position within a user, so appending keeps each list in its
        // department order.
        by_user[memberships.text(0)].push_back(memberships.text(1));
    }
    for (auto& user : result) {
        if (auto it = by_user.find(user.id); it != by_user.end()) {
            user.department_ids = std::move(it->second);
        }
    }
    return result;
}

// Builds the departments first, then hands out members and shares to them by id. Needs a snapshot
// around it, since all three queries must see the same departments.
std::vector<DepartmentRecord> read_departments(SqliteDb& db)
{
    std::vector<DepartmentRecord> result;
    // Maps a department's id to its place in `result`. The at() calls below throw for an unknown
    // id, which the foreign keys and the shared snapshot rule out.
    std::unordered_map<std::string, std::size_t> index;
    Statement st(db, "SELECT id, name FROM departments ORDER BY created_at, rowid");
    while (st.step()) {
        // The size before the push is the index the new record is about to get.
        index[st.text(0)] = result.size();
        result.push_back({st.text(0), st.text(1), {}, {}});
    }
    Statement members(db, "SELECT department_id, user_id FROM memberships ORDER BY department_id, member_position");
    while (members.step()) {
        result[index.at(members.text(0))].member_ids.push_back(members.text(1));
    }
    Statement shares(db, "SELECT department_id, item_type, item_id FROM shares ORDER BY department_id, position");
    while (shares.step()) {
        result[index.at(shares.text(0))].shares.push_back({shares.text(1), shares.text(2)});
    }
    return result;
}

LibraryRecord read_library(SqliteDb& db)
{
    // The table holds a single row: its CHECK allows no id but 1, and the first migration inserts
    // it.
    Statement st(db, "SELECT version, folders FROM library WHERE id = 1");
    st.step();
    return {st.integer(0), st.text(1)};
}

// The library as it was before its history was kept becomes the first state.
void record_initial_state(SqliteDb& db, std::int64_t version, std::int64_t at)
{
    // Once a version has its state there is nothing to do. That is the usual case, as
    // record_state() adds a state with each replacement.
    Statement known(db, "SELECT 1 FROM library_states WHERE version = ?1");
    known.bind(1, version);
    if (known.step()) {
        return;
    }
    // Reads the library row as it stands, so this has to run before replace_library() overwrites
    // it.
    const LibraryRecord current = read_library(db);
    // There is no earlier state to hold a change against, so `changes` stays NULL and the whole
    // tree is stored.
    Statement st(db, "INSERT INTO library_states (version, saved_at, summary, full) "
                     "VALUES (?1, ?2, '{\"initial\":true}', ?3)");
    st.bind(1, version).bind(2, at).bind_blob(3, pack_json(current.folders_json)).run();
}

// Stores the change for each version and, when needs_full_state() asks for it, the whole tree as
// well. The whole trees bound how many changes library_state() has to collect for one version.
void record_state(SqliteDb& db, std::int64_t version, const std::string& folders_json, const LibraryStateEntry& entry)
{
    const std::string changes = pack_json(entry.delta_json);
    std::int64_t last_full = 0;
    std::int64_t last_full_bytes = 0;
    {
        // If no whole state exists, both values stay 0 and the query below counts the entire
        // history.
        Statement st(db, "SELECT version, LENGTH(full) FROM library_states WHERE full IS NOT NULL "
                         "ORDER BY version DESC LIMIT 1");
        if (st.step()) {
            last_full = st.integer(0);
            last_full_bytes = st.integer(1);
        }
    }
    Statement since(db, "SELECT COUNT(*), COALESCE(SUM(LENGTH(changes)), 0) FROM library_states WHERE version > ?1");
    since.bind(1, last_full);
    since.step();
    // The new state is counted in before it is stored. If version 10 is the last whole one, 11 and
    // 12 hold 300 and 200 bytes of changes and this one has 100, the call gets 3 states and 600
    // bytes.
    const bool full = needs_full_state(since.integer(0) + 1,
                                       since.integer(1) + static_cast<std::int64_t>(changes.size()), last_full_bytes);
    Statement st(db, "INSERT INTO library_states (version, saved_at, author_id, author_name, summary, changes, full) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, version)
        .bind(2, entry.at)
        .bind(3, entry.author.id)
        .bind(4, entry.author.name)
        .bind(5, entry.summary_json)
        .bind_blob(6, changes);
    // A NULL here is what makes library_state() look further back for a whole tree.
    full ? st.bind_blob(7, pack_json(folders_json)) : st.bind_null(7);
    st.run();
    // OR IGNORE lets an item appear more than once in item_ids; it still gets one row for this
    // version.
    Statement item(db, "INSERT OR IGNORE INTO library_state_items (item_id, version) VALUES (?1, ?2)");
    for (const auto& id : entry.item_ids) {
        item.reset();
        item.bind(1, id).bind(2, version).run();
    }
}

} // namespace

// Opens the first connection alone and migrates on it, so the others open on a finished schema. An
// exception from opening or migrating leaves the constructor, and no store exists.
SqliteStore::SqliteStore(const std::string& path, std::size_t connections) : watch_(path)
{
    auto first = open_connection(path);
    apply_migrations(*first);
    idle_.push_back(std::move(first));
    // Starts at 1 because the first connection is already in the pool: 4 opens three more, and 0
    // is treated as 1.
    for (std::size_t i = 1; i < std::max<std::size_t>(connections, 1); ++i) {
        idle_.push_back(open_connection(path));
    }
}

// Blocks without a time limit until a connection is idle. Do not call it while holding a lease in
// the same thread: with a single connection that would wait forever.
SqliteStore::Lease SqliteStore::lease()
{
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty(); });
    // Takes the connection returned last, whose statement cache is the most likely to be warm.
    auto db = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(db));
}

void SqliteStore::give_back(std::unique_ptr<SqliteDb> db)
{
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(db));
    }
    // Notifies after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    available_.notify_one();
}

std::size_t SqliteStore::user_count()
{
    auto db = lease();
    Statement st(*db, "SELECT COUNT(*) FROM users");
    st.step();
    return static_cast<std::size_t>(st.integer(0));
}

std::optional<UserRecord> SqliteStore::user_by_id(const std::string& id)
{
    auto db = lease();
    return load_user(*db, "id", id);
}

std::optional<UserRecord> SqliteStore::user_by_name_key(const std::string& username_key)
{
    auto db = lease();
    return load_user(*db, "username_key", username_key);
}

// Checks the name and inserts under one write lock, so no other writer can take the name in
// between and the UNIQUE rule on username_key is not what reports a duplicate. The account starts
// out active and without departments.
WriteResult SqliteStore::create_user(const NewUser& user)
{
    auto db = lease();
    Transaction tx(*db);
    if (exists(*db, "SELECT 1 FROM users WHERE username_key = ?1", user.username_key)) {
        return WriteResult::duplicate;
    }
    Statement st(*db, "INSERT INTO users (id, username, username_key, display_name, password_hash, is_admin, "
                      "active, must_change_password, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, "
                      "CAST(strftime('%s', 'now') AS INTEGER))");
    st.bind(1, user.id)
        .bind(2, user.username)
        .bind(3, user.username_key)
        .bind(4, user.display_name)
        .bind(5, user.password_hash)
        .bind_bool(6, user.is_admin)
        .bind_bool(7, user.must_change_password)
        .run();
    tx.commit();
    return WriteResult::ok;
}

// Applies just the fields that are set in `changes`, all in one transaction. Returning
// unknown_reference or last_admin after some updates have run undoes those too.
WriteResult SqliteStore::update_user(const std::string& id, const UserChanges& changes)
{
    auto db = lease();
    Transaction tx(*db);
    if (!exists(*db, "SELECT 1 FROM users WHERE id = ?1", id)) {
        return WriteResult::not_found;
    }
    if (changes.department_ids) {
        const auto departments = existing_ids(*db, "departments", "department", *changes.department_ids);
        if (!departments) {
            return WriteResult::unknown_reference;
        }
        // The list now holds existing ids alone, so the inserts cannot trip over the foreign key
        // to departments.
        set_memberships(*db, user_side, id, *departments);
    }
    if (changes.display_name) {
        Statement st(*db, "UPDATE users SET display_name = ?2 WHERE id = ?1");
        st.bind(1, id).bind(2, *changes.display_name).run();
    }
    if (changes.is_admin) {
        Statement st(*db, "UPDATE users SET is_admin = ?2 WHERE id = ?1");
        st.bind(1, id).bind_bool(2, *changes.is_admin).run();
    }
    if (changes.active) {
        Statement st(*db, "UPDATE users SET active = ?2 WHERE id = ?1");
        st.bind(1, id).bind_bool(2, *changes.active).run();
        // Deactivating an account ends all its sessions in the same commit; activating it leaves
        // sessions alone.
        if (!*changes.active) {
            Statement end(*db, "DELETE FROM sessions WHERE user_id = ?1");
            end.bind(1, id).run();
        }
    }
    if (changes.password_hash) {
        Statement st(*db, "UPDATE users SET password_hash = ?2 WHERE id = ?1");
        st.bind(1, id).bind(2, *changes.password_hash).run();
        // A new password ends the user's other sessions, and the one whose digest is given in
        // keep_session_digest goes on.
        Statement end(*db, "DELETE FROM sessions WHERE user_id = ?1 AND token_digest <> ?2");
        end.bind(1, id).bind(2, changes.keep_session_digest).run();
    }
    if (changes.must_change_password) {
        Statement st(*db, "UPDATE users SET must_change_password = ?2 WHERE id = ?1");
        st.bind(1, id).bind_bool(2, *changes.must_change_password).run();
    }
    // Asked after both flags are written, so it judges the combined result: taking admin rights
    // from the last active administrator fails, whether by is_admin, by active or by both. Other
    // changes skip the check.
    if ((changes.is_admin || changes.active) && !has_active_admin(*db)) {
        return WriteResult::last_admin;
    }
    // A new display name or password does not affect who may see what, so it leaves the access
    // counter alone. The triggers on users move the separate accounts counter.
    if (changes.department_ids || changes.is_admin || changes.active) {
        bump_access(*db);
    }
    tx.commit();
    return WriteResult::ok;
}

WriteResult SqliteStore::delete_user(const std::string& id)
{
    auto db = lease();
    return delete_row(*db, "users", "user", id);
}

// last_login is not among the columns the account_changed trigger watches, so a login does not
// make remembered accounts out of date. An unknown id changes nothing.
void SqliteStore::record_login(const std::string& user_id, std::int64_t when)
{
    auto db = lease();
    Statement st(*db, "UPDATE users SET last_login = ?2 WHERE id = ?1");
    st.bind(1, user_id).bind(2, when).run();
}

void SqliteStore::create_session(const std::string& digest, const std::string& user_id, std::int64_t when)
{
    auto db = lease();
    // ?3 is used twice: a new session counts as last used at the moment it is created. A user_id
    // without an account violates the foreign key and throws.
    Statement st(*db, "INSERT INTO sessions (token_digest, user_id, created_at, last_used) VALUES (?1, ?2, ?3, ?3)");
    st.bind(1, digest).bind(2, user_id).bind(3, when).run();
}

// Fetches the session and its user in one query, so both come from the same moment. Age and the
// active flag are not judged here; last_used and user.active are returned for that. department_ids
// stays empty.
std::optional<SessionRecord> SqliteStore::session(const std::string& digest)
{
    auto db = lease();
    const std::string sql = std::string("SELECT s.last_used, ") + user_columns +
                            " FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_digest = ?1";
    Statement st(*db, sql.c_str());
    st.bind(1, digest);
    if (!st.step()) {
        return std::nullopt;
    }
    SessionRecord record;
    record.last_used = st.integer(0);
    record.user = read_user(st, 1);
    return record;
}

// Moving last_used forward does not meet the condition of the session_changed trigger, so ordinary
// use leaves the accounts counter still. Setting it back to an earlier time does move the counter.
void SqliteStore::touch_session(const std::string& digest, std::int64_t when)
{
    auto db = lease();
    Statement st(*db, "UPDATE sessions SET last_used = ?2 WHERE token_digest = ?1");
    st.bind(1, digest).bind(2, when).run();
}

void SqliteStore::delete_session(const std::string& digest)
{
    auto db = lease();
    Statement st(*db, "DELETE FROM sessions WHERE token_digest = ?1");
    st.bind(1, digest).run();
}

void SqliteStore::delete_sessions_idle_since(std::int64_t cutoff)
{
    auto db = lease();
    // A session last used exactly at the cutoff stays. Each deleted row fires the session_ended
    // trigger, which moves the accounts counter.
    Statement st(*db, "DELETE FROM sessions WHERE last_used < ?1");
    st.bind(1, cutoff).run();
}

void SqliteStore::create_department(const std::string& id, const std::string& name)
{
    auto db = lease();
    Statement st(*db, "INSERT INTO departments (id, name, created_at) VALUES (?1, ?2, "
                      "CAST(strftime('%s', 'now') AS INTEGER))");
    st.bind(1, id).bind(2, name).run();
}

// Works like update_user(): only the fields that are set are written, and a return before the
// commit undoes a rename that has already run.
WriteResult SqliteStore::update_department(const std::string& id, const DepartmentChanges& changes)
{
    auto db = lease();
    Transaction tx(*db);
    if (!exists(*db, "SELECT 1 FROM departments WHERE id = ?1", id)) {
        return WriteResult::not_found;
    }
    if (changes.name) {
        Statement st(*db, "UPDATE departments SET name = ?2 WHERE id = ?1");
        st.bind(1, id).bind(2, *changes.name).run();
    }
    if (changes.member_ids) {
        const auto members = existing_ids(*db, "users", "user", *changes.member_ids);
        if (!members) {
            return WriteResult::unknown_reference;
        }
        set_memberships(*db, department_side, id, *members);
    }
    if (changes.shares) {
        // Shares are replaced as a whole, unlike memberships, because their position matters to
        // this department alone. The same item listed twice breaks the primary key, which throws
        // and restores the old list.
        Statement del(*db, "DELETE FROM shares WHERE department_id = ?1");
        del.bind(1, id).run();
        std::int64_t position = 0;
        for (const auto& share : *changes.shares) {
            Statement st(*db, "INSERT INTO shares (department_id, position, item_type, item_id) "
                              "VALUES (?1, ?2, ?3, ?4)");
            st.bind(1, id).bind(2, position++).bind(3, share.type).bind(4, share.id).run();
        }
    }
    // Members and shares decide what users can see; the name does not, so a mere rename keeps the
    // access counter.
    if (changes.member_ids || changes.shares) {
        bump_access(*db);
    }
    tx.commit();
    return WriteResult::ok;
}

WriteResult SqliteStore::delete_department(const std::string& id)
{
    auto db = lease();
    return delete_row(*db, "departments", "department", id);
}

Overview SqliteStore::overview()
{
    auto db = lease();
    // Users, departments and library come from several queries; the snapshot keeps a write between
    // them from showing a member without an account or the like.
    Snapshot snapshot(*db);
    Overview result;
    result.users = read_users(*db);
    result.departments = read_departments(*db);
    result.library = read_library(*db);
    return result;
}

// Collects what decides a user's view of the library, along with the counters it belongs to. As
// all of it comes from one snapshot, the revisions returned are exactly those the shares were read
// at.
LibraryAccess SqliteStore::library_access(const std::string& user_id)
{
    auto db = lease();
    Snapshot snapshot(*db);
    LibraryAccess access;
    {
        // Both tables hold one row, so the join without a condition between them gives exactly
        // one.
        Statement st(*db, "SELECT l.version, r.access FROM library l, revisions r WHERE l.id = 1 AND r.id = 1");
        st.step();
        access.revisions = {st.integer(0), st.integer(1)};
    }
    {
        Statement st(*db, "SELECT is_admin FROM users WHERE id = ?1");
        st.bind(1, user_id);
        // An unknown user has no row and counts as no administrator.
        access.is_admin = st.step() && st.boolean(0);
    }
    // An item shared with two of the user's departments comes back twice, and the rows are in no
    // particular order.
    Statement st(*db, "SELECT s.item_type, s.item_id FROM shares s "
                      "JOIN memberships m ON m.department_id = s.department_id WHERE m.user_id = ?1");
    st.bind(1, user_id);
    while (st.step()) {
        access.shares.push_back({st.text(0), st.text(1)});
    }
    return access;
}

// Answers from memory if the file watch shows no write, and otherwise reads the database and,
// where possible, keeps the result for the next caller.
std::optional<ChangeCounters> SqliteStore::change_counters()
{
    if (auto known = known_change_counters()) {
        return known;
    }
    // Generation and time are taken before waiting for a connection and reading, so publish() gets
    // the state from before the read. Taken afterwards, they would hide an invalidation that
    // happened meanwhile.
    const std::uint64_t generation = known_.generation();
    const auto read_at = KnownCounters::Clock::now();
    auto db = lease();
    // A single statement reads all three counters, so they belong to the same moment even when no
    // transaction is open.
    const auto read = [&db] {
        Statement st(*db,
                     "SELECT l.version, r.access, r.accounts FROM library l, revisions r WHERE l.id = 1 AND r.id = 1");
        st.step();
        return ChangeCounters{{st.integer(0), st.integer(1)}, st.integer(2)};
    };
    // Without a watch nothing would announce later writes, so the result is not kept.
    if (!watch_.usable()) {
        return read();
    }
    // A write is seen in the files before its transaction is committed. As
    // the writer, we know that every write seen so far has been committed
    // (or rolled back), so the counters read then are worth keeping. While
    // another writer is at work the counters are read as usual and not kept.
    Transaction writer(*db, std::try_to_lock);
    if (!writer.began()) {
        return read();
    }
    const ChangeCounters counters = read();
    // Nothing was written; the commit just releases the write lock before the counters are
    // published.
    writer.commit();
    known_.publish(counters, generation, read_at);
    return counters;
}

std::optional<ChangeCounters> SqliteStore::known_change_counters()
{
    if (!watch_.usable()) {
        return std::nullopt;
    }
    // A write taken from the watch invalidates the counters before the
    // taker is done; a caller that finds no news while another is taking it
    // asks the database, as the news may be a write.
    if (watch_.has_news()) {
        // Raised before the events are taken: from then on a thread that finds the queue already
        // emptied still sees that somebody is working on the news.
        taking_news_.fetch_add(1);
        const bool written = watch_.take_news();
        if (written) {
            // Must come before the count is lowered; otherwise another thread could see no news
            // and no taker and still get the old counters.
            known_.invalidate();
        }
        taking_news_.fetch_sub(1);
        if (written) {
            return std::nullopt;
        }
    }
    // Checked after has_news(), not before: a taker that empties the queue between the two checks
    // would otherwise go unnoticed.
    if (taking_news_.load() != 0) {
        return std::nullopt;
    }
    return known_.current(KnownCounters::Clock::now());
}

LibraryRecord SqliteStore::library()
{
    auto db = lease();
    return read_library(*db);
}

// Replaces the library only if it is still at the version the caller started from, and records the
// history in the same transaction. Use new_version after an ok result alone: it is set before the
// commit, which can still throw.
WriteResult SqliteStore::replace_library(std::int64_t base_version, const std::string& folders_json,
                                         const LibraryStateEntry& entry, std::int64_t& new_version)
{
    auto db = lease();
    Transaction tx(*db);
    {
        Statement current(*db, "SELECT version FROM library WHERE id = 1");
        current.step();
        // If two callers both start from version 7, the first makes it 8 and the second finds 8
        // instead of 7 and gets stale, with nothing changed.
        if (current.integer(0) != base_version) {
            return WriteResult::stale;
        }
    }
    // Has to come before the update, because it saves the folders as they are now.
    record_initial_state(*db, base_version, entry.at);
    new_version = base_version + 1;
    Statement st(*db, "UPDATE library SET version = ?1, folders = ?2 WHERE id = 1");
    st.bind(1, new_version).bind(2, folders_json).run();
    record_state(*db, new_version, folders_json, entry);
    tx.commit();
    return WriteResult::ok;
}

// Lists states from newest to oldest without their trees. `before` is exclusive, so passing the
// last version of one page fetches the next: 12 gives 11 and older, and 0 starts at the newest.
std::vector<LibraryStateInfo> SqliteStore::library_states(const HistoryQuery& query)
{
    auto db = lease();
    // EXISTS tests for the item without joining it, so a state appears once at most.
    Statement st(*db, "SELECT version, saved_at, author_id, author_name, summary FROM library_states s "
                      "WHERE (?1 = 0 OR version < ?1) AND (?2 = '' OR author_id = ?2) AND (?3 = '' OR EXISTS "
                      "(SELECT 1 FROM library_state_items i WHERE i.item_id = ?3 AND i.version = s.version)) "
                      "ORDER BY version DESC LIMIT ?4");
    st.bind(1, query.before)
        .bind(2, query.author_id)
        .bind(3, query.item_id)
        .bind(4, static_cast<std::int64_t>(query.limit));
    std::vector<LibraryStateInfo> states;
    while (st.step()) {
        states.push_back({st.integer(0), st.integer(1), {st.text(2), st.text(3)}, st.text(4)});
    }
    return states;
}

// Returns a whole tree and the changes to apply to it, in order, to arrive at `version`; applying
// them is left to the caller. If 10 is the nearest whole state, version 13 yields the tree of 10
// and the changes of 11, 12 and 13.
std::optional<LibraryStateChain> SqliteStore::library_state(std::int64_t version)
{
    auto db = lease();
    // thin_history() may fold states together on another connection; the snapshot keeps the tree
    // and the changes from the same history.
    Snapshot snapshot(*db);
    LibraryStateChain chain;
    {
        Statement st(*db, "SELECT version, saved_at, author_id, author_name, summary FROM library_states "
                          "WHERE version = ?1");
        st.bind(1, version);
        if (!st.step()) {
            return std::nullopt;
        }
        chain.info = {st.integer(0), st.integer(1), {st.text(2), st.text(3)}, st.text(4)};
    }
    // The current version is in the library table as plain JSON, so it needs neither unpacking nor
    // changes.
    if (const LibraryRecord current = read_library(*db); current.version == version) {
        chain.base_json = current.folders_json;
        return chain;
    }
    std::int64_t base = 0;
    {
        // `<=` includes the version itself: if it has a whole tree, that is the base and the query
        // for changes finds nothing.
        Statement st(*db, "SELECT version, full FROM library_states WHERE version <= ?1 AND full IS NOT NULL "
                          "ORDER BY version DESC LIMIT 1");
        st.bind(1, version);
        if (!st.step()) {
            throw StoreError("history: no whole state before version " + std::to_string(version), false);
        }
        base = st.integer(0);
        chain.base_json = unpack_json(st.text(1));
    }
    Statement st(*db, "SELECT changes FROM library_states WHERE version > ?1 AND version <= ?2 ORDER BY version");
    st.bind(1, base).bind(2, version);
    while (st.step()) {
        // A state without a stored change, such as the initial one, contributes nothing to the
        // chain.
        if (!st.is_null(0)) {
            chain.deltas_json.push_back(unpack_json(st.text(0)));
        }
    }
    return chain;
}

// The entry's own sequence number is not written; SQLite assigns it, and AUTOINCREMENT keeps it
// rising and unused before, so it can serve as the paging key.
void SqliteStore::record_audit(const AuditEntry& entry)
{
    auto db = lease();
    Statement st(*db, "INSERT INTO audit_log (at, actor_id, actor_name, action, subject_type, subject_id, "
                      "subject_name, details, address) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    st.bind(1, entry.at)
        .bind(2, entry.actor.id)
        .bind(3, entry.actor.name)
        .bind(4, entry.action)
        .bind(5, entry.subject_type)
        .bind(6, entry.subject_id)
        .bind(7, entry.subject_name)
        .bind(8, entry.details_json)
        .bind(9, entry.address)
        .run();
}

std::vector<AuditEntry> SqliteStore::audit_log(const AuditQuery& query)
{
    auto db = lease();
    // account_id matches entries the account caused as well as entries about it. Paging works as
    // in library_states(): `before` is exclusive, and 0 starts at the newest entry.
    Statement st(*db, "SELECT seq, at, actor_id, actor_name, action, subject_type, subject_id, subject_name, details, "
                      "address FROM audit_log WHERE (?1 = 0 OR seq < ?1) AND (?2 = '' OR actor_id = ?2 OR "
                      "subject_id = ?2) ORDER BY seq DESC LIMIT ?3");
    st.bind(1, query.before).bind(2, query.account_id).bind(3, static_cast<std::int64_t>(query.limit));
    std::vector<AuditEntry> entries;
    while (st.step()) {
        entries.push_back({st.integer(0),
                           st.integer(1),
                           {st.text(2), st.text(3)},
                           st.text(4),
                           st.text(5),
                           st.text(6),
                           st.text(7),
                           st.text(8),
                           st.text(9)});
    }
    return entries;
}

// Merges older states into their successors and deletes old audit entries, all in one transaction.
// A reader therefore sees either the old chain or the shortened one, not a state removed whose
// change has yet to reach the next.
void SqliteStore::thin_history(std::int64_t cutoff)
{
    auto db = lease();
    Transaction tx(*db);
    // Collected in full before the loop, which updates and deletes rows of the same table.
    std::vector<std::pair<std::int64_t, std::int64_t>> old_states;
    {
        Statement st(*db, "SELECT version, saved_at FROM library_states WHERE saved_at < ?1 ORDER BY version");
        st.bind(1, cutoff);
        while (st.step()) {
            old_states.emplace_back(st.integer(0), st.integer(1));
        }
    }
    Statement newest(*db, "SELECT COALESCE(MAX(version), 0) FROM library_states");
    newest.step();
    // `where` is SQL text from the calls below and takes the version as ?1. NULL columns become
    // empty optionals, so that they can be written back as NULL; the blobs stay packed.
    const auto load = [&](const char* where, std::int64_t version) -> std::optional<StoredState> {
        Statement st(
            *db, (std::string("SELECT version, saved_at, summary, changes, full FROM library_states WHERE ") + where)
                     .c_str());
        st.bind(1, version);
        if (!st.step()) {
            return std::nullopt;
        }
        StoredState state{st.integer(0), st.integer(1), st.text(2), std::nullopt, std::nullopt};
        if (!st.is_null(3)) {
            state.changes = st.text(3);
        }
        if (!st.is_null(4)) {
            state.full = st.text(4);
        }
        return state;
    };
    for (const std::int64_t version : states_to_thin(old_states, newest.integer(0))) {
        const auto dropped = load("version = ?1", version);
        // Looked up in the table as it is now, so neighbours can go one after the other: if 5 is
        // folded into 6, the 6 loaded next already carries both changes when it is folded into 7.
        auto next = load("version = (SELECT MIN(version) FROM library_states WHERE version > ?1)", version);
        // The newest state has no successor to take its change, so it is left in place.
        if (!dropped || !next) {
            continue;
        }
        fold_into_next(*dropped, *next);
        Statement update(*db, "UPDATE library_states SET summary = ?2, changes = ?3, full = ?4 WHERE version = ?1");
        update.bind(1, next->version).bind(2, next->summary_json);
        next->changes ? update.bind_blob(3, *next->changes) : update.bind_null(3);
        next->full ? update.bind_blob(4, *next->full) : update.bind_null(4);
        update.run();
        // The successor now also covers the dropped state's items, so a search by item still finds
        // it. This must run before the delete, whose cascade removes the old links; OR IGNORE
        // skips items that both states touched.
        Statement items(*db, "INSERT OR IGNORE INTO library_state_items (item_id, version) "
                             "SELECT item_id, ?2 FROM library_state_items WHERE version = ?1");
        items.bind(1, version).bind(2, next->version).run();
        Statement del(*db, "DELETE FROM library_states WHERE version = ?1");
        del.bind(1, version).run();
    }
    Statement audit(*db, "DELETE FROM audit_log WHERE at < ?1");
    audit.bind(1, cutoff).run();
    tx.commit();
}

namespace
{

// Counts the failures from `since` on, that moment included, for the name and address together,
// for the name and for the address. It runs several queries, so callers wrap it in a snapshot or a
// transaction.
LoginHistory read_login_history(SqliteDb& db, const std::string& name_key, const std::string& address,
                                std::int64_t since)
{
    LoginHistory history;
    {
        Statement st(db, "SELECT COUNT(*) FROM login_failures WHERE name_key = ?1 AND address = ?2 AND at >= ?3");
        st.bind(1, name_key).bind(2, address).bind(3, since);
        st.step();
        history.pair_failures = st.integer(0);
    }
    {
        // MAX over no rows is NULL, so last_name_failure is 0 when the name has no failure in the
        // period.
        Statement st(db, "SELECT COUNT(*), COALESCE(MAX(at), 0) FROM login_failures WHERE name_key = ?1 AND at >= ?2");
        st.bind(1, name_key).bind(2, since);
        st.step();
        history.name_failures = st.integer(0);
        history.last_name_failure = st.integer(1);
    }
    {
        Statement st(db, "SELECT COUNT(*) FROM login_failures WHERE address = ?1 AND at >= ?2");
        st.bind(1, address).bind(2, since);
        st.step();
        history.address_failures = st.integer(0);
    }
    // The comparison gives 1 for this name and 0 for others, so an address with successes for two
    // other names yields 0 and one that includes this name yields 1. Without any success the
    // aggregate still returns a row, holding NULL, and both flags keep their defaults. Successes
    // are not limited by `since`.
    Statement known(db, "SELECT MAX(name_key = ?2) FROM login_successes WHERE address = ?1");
    known.bind(1, address).bind(2, name_key);
    if (known.step() && !known.is_null(0)) {
        history.address_known = true;
        history.pair_known = known.boolean(0);
    }
    return history;
}

} // namespace

LoginHistory SqliteStore::login_history(const std::string& name_key, const std::string& address, std::int64_t since)
{
    auto db = lease();
    Snapshot snapshot(*db);
    return read_login_history(*db, name_key, address, since);
}

// Decides and records in one step whether an attempt counts. The history returned is the one
// before this attempt, the same that `counts` was given.
LoginHistory SqliteStore::count_login_attempt(const std::string& name_key, const std::string& address,
                                              std::int64_t when, std::int64_t since,
                                              const std::function<bool(const LoginHistory&)>& counts)
{
    auto db = lease();
    // BEGIN IMMEDIATE: one writer at a time, so nobody counts between our read and our write.
    Transaction tx(*db);
    const LoginHistory history = read_login_history(*db, name_key, address, since);
    // The callback runs while the write lock and a connection are held, so it should be quick and
    // must not call back into the store, where it could wait for either.
    if (counts(history)) {
        // Removes expired failures of all names and addresses, which keeps the table from growing.
        // What goes is exactly what the `at >= since` queries no longer count.
        Statement forget(*db, "DELETE FROM login_failures WHERE at < ?1");
        forget.bind(1, since).run();
        Statement st(*db, "INSERT INTO login_failures (name_key, address, at) VALUES (?1, ?2, ?3)");
        st.bind(1, name_key).bind(2, address).bind(3, when).run();
    }
    tx.commit();
    return history;
}

void SqliteStore::record_login_success(const std::string& name_key, const std::string& address, std::int64_t when)
{
    auto db = lease();
    Transaction tx(*db);
    // Clears the failures of this name from this address alone; those from other addresses still
    // count against the name.
    Statement clear(*db, "DELETE FROM login_failures WHERE name_key = ?1 AND address = ?2");
    clear.bind(1, name_key).bind(2, address).run();
    // Keeps one row per address and name, so a repeated sign-in just moves its time.
    Statement st(*db, "INSERT INTO login_successes (address, name_key, at) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT (address, name_key) DO UPDATE SET at = excluded.at");
    st.bind(1, address).bind(2, name_key).bind(3, when).run();
    tx.commit();
}

// Unlike record_login_success(), this clears the name's failures from every address and does not
// mark any address as known.
void SqliteStore::forget_login_failures(const std::string& name_key)
{
    auto db = lease();
    Statement st(*db, "DELETE FROM login_failures WHERE name_key = ?1");
    st.bind(1, name_key).run();
}

} // namespace satzwerk::server
