/*
 * Keeps accounts, departments, sessions, the versioned library with its history, the audit log and
 * the sign-in records in PostgreSQL. Methods lease a connection from the pool, except those that
 * answer from the change feed. Writes that must hold together share one PgTransaction, so an early
 * return or an exception rolls them back. Methods that check and then change accounts or
 * departments are serialised by structure_lock; those that touch access also raise a counter and
 * announce it, after which the connection's hook makes the feed forget its counters. Library saves
 * store deltas and at times a whole state, which library_state reads back and thin_history merges.
 */
#include "store/postgresql/pg_store.h"

#include "store/history_rows.h"
#include "store/postgresql/pg_migrations.h"

#include <nlohmann/json.hpp>

#include <unordered_map>
#include <unordered_set>

namespace satzwerk::server
{

namespace
{

// Held for the rest of a transaction that changes accounts, departments or
// shares: the counterpart of the embedded store's single writer.
constexpr const char* structure_lock = "SELECT pg_advisory_xact_lock(7385017)";
// The first query fixes what all later ones in the transaction see, so rows read by several
// queries fit together although others keep writing.
constexpr const char* snapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// read_user takes these columns by position, so the order must match it. An account that never
// signed in has a NULL last_login, read as 0.
constexpr const char* user_columns = "id, username, display_name, password_hash, is_admin, active, "
                                     "must_change_password, COALESCE(last_login, 0)";

// `first` is the column where the user's fields begin: 0 for user_columns alone, 1 in session,
// whose query puts last_used ahead, so the username is then column 2. department_ids is left for
// the caller to fill.
UserRecord read_user(const PgResult& r, int row, int first = 0)
{
    UserRecord user;
    user.id = r.text(row, first);
    user.username = r.text(row, first + 1);
    user.display_name = r.text(row, first + 2);
    user.password_hash = r.text(row, first + 3);
    user.is_admin = r.boolean(row, first + 4);
    user.active = r.boolean(row, first + 5);
    user.must_change_password = r.boolean(row, first + 6);
    user.last_login = r.integer(row, first + 7);
    return user;
}

// `where` becomes part of the SQL text, so it has to be a column name fixed in the code; the key
// travels as a parameter. The snapshot makes the account and its departments come from the same
// moment.
std::optional<UserRecord> load_user(PgDb& db, const char* where, const std::string& key)
{
    PgTransaction tx(db, snapshot);
    const std::string sql = std::string("SELECT ") + user_columns + " FROM users WHERE " + where + " = $1";
    const auto r = db.exec(sql.c_str(), PgParams().text(key));
    if (r.rows() == 0) {
        return std::nullopt;
    }
    UserRecord user = read_user(r, 0);
    const auto departments =
        db.exec("SELECT department_id FROM memberships WHERE user_id = $1 ORDER BY department_position",
                PgParams().text(user.id));
    for (int i = 0; i < departments.rows(); ++i) {
        user.department_ids.push_back(departments.text(i, 0));
    }
    tx.commit();
    return user;
}

bool exists(PgDb& db, const char* sql, const std::string& id)
{
    return db.exec(sql, PgParams().text(id)).rows() > 0;
}

// The counter and the announcement take effect only if the caller's transaction commits. The
// counter stays readable for a server that missed the announcement.
void bump_access(PgDb& db)
{
    db.exec("UPDATE revisions SET access = access + 1 WHERE id = 1");
    announce_change(db, StoreChange::access);
}

// Lets set_memberships edit the one memberships table from either end: `owner` is the side whose
// list is being set, and each side has a position column of its own, so reordering a user's
// departments leaves the departments' member order alone.
struct MembershipSide {
    const char* owner;
    const char* other;
    const char* position;
    const char* other_position;
};

constexpr MembershipSide user_side{"user_id", "department_id", "department_position", "member_position"};
constexpr MembershipSide department_side{"department_id", "user_id", "member_position", "department_position"};

// Makes the owner's list exactly `wanted`, in that order; on the other side
// newcomers are listed last. Column names come from the two sides above.
void set_memberships(PgDb& db, const MembershipSide& side, const std::string& owner,
                     const std::vector<std::string>& wanted)
{
    const std::string owner_column = side.owner;
    const std::string other_column = side.other;
    const std::unordered_set<std::string> keep(wanted.begin(), wanted.end());
    const std::string pair = " WHERE " + owner_column + " = $1 AND " + other_column + " = $2";
    const auto current =
        db.exec(("SELECT " + other_column + " FROM memberships WHERE " + owner_column + " = $1").c_str(),
                PgParams().text(owner));
    // Rows that stay are not deleted and inserted again: that would lose their place in the other
    // side's order.
    for (int i = 0; i < current.rows(); ++i) {
        if (!keep.contains(current.text(i, 0))) {
            db.exec(("DELETE FROM memberships" + pair).c_str(), PgParams().text(owner).text(current.text(i, 0)));
        }
    }
    const std::string update = std::string("UPDATE memberships SET ") + side.position + " = $3" + pair;
    // MAX over no rows is NULL, so COALESCE gives -1 and the first entry lands on 0; with places
    // 0, 1 and 4 taken the newcomer gets 5. Gaps may stay, since reads only sort by position.
    const std::string insert = "INSERT INTO memberships (" + owner_column + ", " + other_column + ", " + side.position +
                               ", " + side.other_position + ") SELECT $1, $2, $3, COALESCE(MAX(" + side.other_position +
                               "), -1) + 1 FROM memberships WHERE " + other_column + " = $2";
    std::int64_t position = 0;
    for (const auto& other : wanted) {
        // Update first, insert only when no row matched. For wanted = b, a with a already present,
        // b is inserted at 0 and a moved to 1; an id listed twice keeps its last position.
        const auto updated = db.exec(update.c_str(), PgParams().text(owner).text(other).integer(position));
        if (updated.affected() == 0) {
            db.exec(insert.c_str(), PgParams().text(owner).text(other).integer(position));
        }
        ++position;
    }
}

// Callers change the rows first and ask afterwards within the same transaction, so the answer
// counts their own uncommitted change; on false they return and the destructor rolls back.
bool has_active_admin(PgDb& db)
{
    return db.exec("SELECT 1 FROM users WHERE is_admin AND active LIMIT 1").rows() > 0;
}

// The listed ids that still exist, in order. Ids deleted since are dropped;
// nothing when one of them never existed.
std::optional<std::vector<std::string>> existing_ids(PgDb& db, const char* table, const char* kind,
                                                     const std::vector<std::string>& ids)
{
    const std::string present = std::string("SELECT 1 FROM ") + table + " WHERE id = $1";
    std::vector<std::string> kept;
    // With a present, b in deleted_ids and c in neither, the list a, b gives a, while a, c gives
    // nothing. A deletion that raced with the caller's edit thus does not make the edit fail.
    for (const auto& id : ids) {
        if (exists(db, present.c_str(), id)) {
            kept.push_back(id);
        } else if (db.exec("SELECT 1 FROM deleted_ids WHERE kind = $1 AND id = $2", PgParams().text(kind).text(id))
                       .rows() == 0) {
            return std::nullopt;
        }
    }
    return kept;
}

// Shared by users and departments; `table` goes into the SQL text and must be a fixed name. Rows
// that refer to the deleted one (memberships, sessions, shares) go by ON DELETE CASCADE.
WriteResult delete_row(PgDb& db, const char* table, const char* kind, const std::string& id, StoreChange change)
{
    PgTransaction tx(db);
    db.exec(structure_lock);
    const auto deleted = db.exec((std::string("DELETE FROM ") + table + " WHERE id = $1").c_str(), PgParams().text(id));
    if (deleted.affected() == 0) {
        return WriteResult::not_found;
    }
    if (!has_active_admin(db)) {
        return WriteResult::last_admin;
    }
    // Remembered so that existing_ids can later tell a deleted id from one that never existed.
    db.exec("INSERT INTO deleted_ids (kind, id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
            PgParams().text(kind).text(id));
    bump_access(db);
    announce_change(db, change);
    tx.commit();
    return WriteResult::ok;
}

LibraryRecord read_library(PgDb& db)
{
    const auto r = db.exec("SELECT version, folders FROM library WHERE id = 1");
    return {r.integer(0, 0), r.text(0, 1)};
}

std::unique_ptr<PgDb> open(const std::string& conninfo)
{
    return std::make_unique<PgDb>(conninfo);
}

// The library as it was before its history was kept becomes the first state.
void record_initial_state(PgDb& db, std::int64_t version, std::int64_t at)
{
    // Does nothing once the version has a state, which is the normal case after the first save:
    // each save records the state of the version it creates.
    if (db.exec("SELECT 1 FROM library_states WHERE version = $1", PgParams().integer(version)).rows() > 0) {
        return;
    }
    const auto folders = db.exec("SELECT folders FROM library WHERE id = 1").text(0, 0);
    db.exec("INSERT INTO library_states (version, saved_at, summary, full_state) "
            "VALUES ($1, $2, '{\"initial\":true}', $3::bytea)",
            PgParams().integer(version).integer(at).text(to_bytea(pack_json(folders))));
}

// Each state keeps its changes against the one before, and now and then the whole library too,
// which bounds how many deltas library_state has to read. Must run in the transaction that raised
// the version.
void record_state(PgDb& db, std::int64_t version, const std::string& folders_json, const LibraryStateEntry& entry)
{
    const std::string changes = pack_json(entry.delta_json);
    const auto last = db.exec("SELECT version, LENGTH(full_state) FROM library_states WHERE full_state IS NOT NULL "
                              "ORDER BY version DESC LIMIT 1");
    const std::int64_t last_full = last.rows() ? last.integer(0, 0) : 0;
    const std::int64_t last_full_bytes = last.rows() ? last.integer(0, 1) : 0;
    const auto since = db.exec("SELECT COUNT(*), COALESCE(SUM(LENGTH(changes)), 0) FROM library_states "
                               "WHERE version > $1",
                               PgParams().integer(last_full));
    // The figures passed include the state about to be written. With the last whole state at
    // version 10 and deltas 11 and 12, saving 13 counts 2 rows and passes 3, along with the packed
    // bytes of all three deltas and the size of the whole state.
    const bool full = needs_full_state(
        since.integer(0, 0) + 1, since.integer(0, 1) + static_cast<std::int64_t>(changes.size()), last_full_bytes);
    PgParams params;
    params.integer(version)
        .integer(entry.at)
        .text(entry.author.id)
        .text(entry.author.name)
        .text(entry.summary_json)
        .text(to_bytea(changes));
    full ? params.text(to_bytea(pack_json(folders_json))) : params.null();
    db.exec("INSERT INTO library_states (version, saved_at, author_id, author_name, summary, changes, full_state) "
            "VALUES ($1, $2, $3, $4, $5, $6::bytea, $7::bytea)",
            params);
    if (!entry.item_ids.empty()) {
        nlohmann::json ids = entry.item_ids;
        db.exec("INSERT INTO library_state_items (item_id, version) SELECT value, $2 FROM "
                "json_array_elements_text($1::json) ON CONFLICT DO NOTHING",
                PgParams().text(ids.dump()).integer(version));
    }
}

} // namespace

PgStore::PgStore(const std::string& conninfo, std::size_t connections)
    : pool_(connections, [this, conninfo] {
          auto db = open(conninfo);
          db->limit_time();
          // Counters read before our own change are not to be trusted after it.
          db->on_announced_change_ended([this] { feed_->forget_counters(); });
          return db;
      })
{
    auto first = open(conninfo);
    // Runs before limit_time, since a migration, or waiting for another server's, may take longer
    // than the 3000 ms a statement gets.
    apply_pg_migrations(*first);
    first->limit_time();
    first->on_announced_change_ended([this] { feed_->forget_counters(); });
    // Started on the finished schema, and before the first connection enters the pool: the hooks
    // dereference feed_.
    feed_ = std::make_unique<PgChangeFeed>(conninfo);
    pool_.add(std::move(first));
}

ChangeSubscription PgStore::watch_changes(ChangeListener listener)
{
    return feed_->subscribe(std::move(listener));
}

std::size_t PgStore::user_count()
{
    auto db = pool_.lease();
    return static_cast<std::size_t>((*db).exec("SELECT COUNT(*) FROM users").integer(0, 0));
}

std::optional<UserRecord> PgStore::user_by_id(const std::string& id)
{
    auto db = pool_.lease();
    return load_user(*db, "id", id);
}

std::optional<UserRecord> PgStore::user_by_name_key(const std::string& username_key)
{
    auto db = pool_.lease();
    return load_user(*db, "username_key", username_key);
}

WriteResult PgStore::create_user(const NewUser& user)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    db.exec(structure_lock);
    // With the lock held no other create_user can insert the same key between this check and the
    // insert. The UNIQUE constraint would refuse it too, but as a StoreError and not as duplicate.
    if (exists(db, "SELECT 1 FROM users WHERE username_key = $1", user.username_key)) {
        return WriteResult::duplicate;
    }
    db.exec("INSERT INTO users (id, username, username_key, display_name, password_hash, is_admin, active, "
            "must_change_password, created_at) VALUES ($1, $2, $3, $4, $5, $6, TRUE, $7, "
            "EXTRACT(EPOCH FROM now())::BIGINT)",
            PgParams()
                .text(user.id)
                .text(user.username)
                .text(user.username_key)
                .text(user.display_name)
                .text(user.password_hash)
                .boolean(user.is_admin)
                .boolean(user.must_change_password));
    tx.commit();
    return WriteResult::ok;
}

// Only the fields that are set are changed. Refusals such as unknown_reference or last_admin can
// come after some updates have run; the transaction's destructor takes those back.
WriteResult PgStore::update_user(const std::string& id, const UserChanges& changes)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    db.exec(structure_lock);
    if (!exists(db, "SELECT 1 FROM users WHERE id = $1", id)) {
        return WriteResult::not_found;
    }
    if (changes.department_ids) {
        const auto departments = existing_ids(db, "departments", "department", *changes.department_ids);
        if (!departments) {
            return WriteResult::unknown_reference;
        }
        set_memberships(db, user_side, id, *departments);
    }
    if (changes.display_name) {
        db.exec("UPDATE users SET display_name = $2 WHERE id = $1", PgParams().text(id).text(*changes.display_name));
    }
    if (changes.is_admin) {
        db.exec("UPDATE users SET is_admin = $2 WHERE id = $1", PgParams().text(id).boolean(*changes.is_admin));
    }
    if (changes.active) {
        db.exec("UPDATE users SET active = $2 WHERE id = $1", PgParams().text(id).boolean(*changes.active));
        if (!*changes.active) {
            db.exec("DELETE FROM sessions WHERE user_id = $1", PgParams().text(id));
        }
    }
    if (changes.password_hash) {
        db.exec("UPDATE users SET password_hash = $2 WHERE id = $1", PgParams().text(id).text(*changes.password_hash));
        // A new password ends the user's other sessions and spares the one whose digest the caller
        // names in keep_session_digest.
        db.exec("DELETE FROM sessions WHERE user_id = $1 AND token_digest <> $2",
                PgParams().text(id).text(changes.keep_session_digest));
    }
    if (changes.must_change_password) {
        db.exec("UPDATE users SET must_change_password = $2 WHERE id = $1",
                PgParams().text(id).boolean(*changes.must_change_password));
    }
    if ((changes.is_admin || changes.active) && !has_active_admin(db)) {
        return WriteResult::last_admin;
    }
    // A new name or password leaves the access counter alone; the accounts counter is not touched
    // here because triggers move it at commit.
    if (changes.department_ids || changes.is_admin || changes.active) {
        bump_access(db);
    }
    announce_change(db, StoreChange::accounts);
    tx.commit();
    return WriteResult::ok;
}

WriteResult PgStore::delete_user(const std::string& id)
{
    auto db = pool_.lease();
    return delete_row(*db, "users", "user", id, StoreChange::accounts);
}

// Announces nothing and moves no counter: the trigger on users does not list last_login.
void PgStore::record_login(const std::string& user_id, std::int64_t when)
{
    auto db = pool_.lease();
    (*db).exec("UPDATE users SET last_login = $2 WHERE id = $1", PgParams().text(user_id).integer(when));
}

void PgStore::create_session(const std::string& digest, const std::string& user_id, std::int64_t when)
{
    auto db = pool_.lease();
    (*db).exec("INSERT INTO sessions (token_digest, user_id, created_at, last_used) VALUES ($1, $2, $3, $3)",
               PgParams().text(digest).text(user_id).integer(when));
}

// One join brings the session and its user in a single round trip. The user's departments are not
// loaded, so department_ids stays empty; an unknown digest gives nothing.
std::optional<SessionRecord> PgStore::session(const std::string& digest)
{
    auto db = pool_.lease();
    const std::string sql = "SELECT s.last_used, u.id, u.username, u.display_name, u.password_hash, u.is_admin, "
                            "u.active, u.must_change_password, COALESCE(u.last_login, 0) "
                            "FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.token_digest = $1";
    const auto r = (*db).exec(sql.c_str(), PgParams().text(digest));
    if (r.rows() == 0) {
        return std::nullopt;
    }
    SessionRecord record;
    record.last_used = r.integer(0, 0);
    record.user = read_user(r, 0, 1);
    return record;
}

// A single statement commits by itself. Moving last_used forward does not set off the session
// trigger, so frequent calls leave the accounts counter still; setting it back would raise it.
void PgStore::touch_session(const std::string& digest, std::int64_t when)
{
    auto db = pool_.lease();
    (*db).exec("UPDATE sessions SET last_used = $2 WHERE token_digest = $1", PgParams().text(digest).integer(when));
}

void PgStore::delete_session(const std::string& digest)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    if (db.exec("DELETE FROM sessions WHERE token_digest = $1", PgParams().text(digest)).affected() > 0) {
        announce_change(db, StoreChange::sessions);
    }
    tx.commit();
}

void PgStore::delete_sessions_idle_since(std::int64_t cutoff)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    if (db.exec("DELETE FROM sessions WHERE last_used < $1", PgParams().integer(cutoff)).affected() > 0) {
        announce_change(db, StoreChange::sessions);
    }
    tx.commit();
}

void PgStore::create_department(const std::string& id, const std::string& name)
{
    auto db = pool_.lease();
    (*db).exec("INSERT INTO departments (id, name, created_at) VALUES ($1, $2, EXTRACT(EPOCH FROM now())::BIGINT)",
               PgParams().text(id).text(name));
}

// Works like update_user, refusals after partial edits included. A change of name alone raises no
// counter and sends no announcement.
WriteResult PgStore::update_department(const std::string& id, const DepartmentChanges& changes)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    db.exec(structure_lock);
    if (!exists(db, "SELECT 1 FROM departments WHERE id = $1", id)) {
        return WriteResult::not_found;
    }
    if (changes.name) {
        db.exec("UPDATE departments SET name = $2 WHERE id = $1", PgParams().text(id).text(*changes.name));
    }
    if (changes.member_ids) {
        const auto members = existing_ids(db, "users", "user", *changes.member_ids);
        if (!members) {
            return WriteResult::unknown_reference;
        }
        set_memberships(db, department_side, id, *members);
    }
    if (changes.shares) {
        // The share list is replaced as a whole, with positions counted from 0 in the given order.
        // The primary key refuses the same item twice, and the exception then undoes the entire
        // change.
        db.exec("DELETE FROM shares WHERE department_id = $1", PgParams().text(id));
        std::int64_t position = 0;
        for (const auto& share : *changes.shares) {
            db.exec("INSERT INTO shares (department_id, position, item_type, item_id) VALUES ($1, $2, $3, $4)",
                    PgParams().text(id).integer(position++).text(share.type).text(share.id));
        }
    }
    if (changes.member_ids || changes.shares) {
        bump_access(db);
    }
    tx.commit();
    return WriteResult::ok;
}

WriteResult PgStore::delete_department(const std::string& id)
{
    auto db = pool_.lease();
    return delete_row(*db, "departments", "department", id, StoreChange::access);
}

// Puts the result together in memory: each list is read once, and the index maps lead from an id
// to its place in the result, which saves a query per user or department.
Overview PgStore::overview()
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db, snapshot);
    Overview result;
    const auto users =
        db.exec((std::string("SELECT ") + user_columns + " FROM users ORDER BY created_at, seq").c_str());
    std::unordered_map<std::string, std::size_t> user_index;
    for (int i = 0; i < users.rows(); ++i) {
        result.users.push_back(read_user(users, i));
        user_index[result.users.back().id] = result.users.size() - 1;
    }
    const auto departments = db.exec("SELECT id, name FROM departments ORDER BY created_at, seq");
    std::unordered_map<std::string, std::size_t> department_index;
    for (int i = 0; i < departments.rows(); ++i) {
        department_index[departments.text(i, 0)] = result.departments.size();
        result.departments.push_back({departments.text(i, 0), departments.text(i, 1), {}, {}});
    }
    // Memberships are read twice because each side has its own order. at() throws for an unknown
    // id, but the foreign keys and the snapshot rule that out.
    const auto by_user =
        db.exec("SELECT user_id, department_id FROM memberships ORDER BY user_id, department_position");
    for (int i = 0; i < by_user.rows(); ++i) {
        result.users[user_index.at(by_user.text(i, 0))].department_ids.push_back(by_user.text(i, 1));
    }
    const auto by_department =
        db.exec("SELECT department_id, user_id FROM memberships ORDER BY department_id, member_position");
    for (int i = 0; i < by_department.rows(); ++i) {
        result.departments[department_index.at(by_department.text(i, 0))].member_ids.push_back(
            by_department.text(i, 1));
    }
    const auto shares =
        db.exec("SELECT department_id, item_type, item_id FROM shares ORDER BY department_id, position");
    for (int i = 0; i < shares.rows(); ++i) {
        result.departments[department_index.at(shares.text(i, 0))].shares.push_back(
            {shares.text(i, 1), shares.text(i, 2)});
    }
    result.library = read_library(db);
    tx.commit();
    return result;
}

LibraryAccess PgStore::library_access(const std::string& user_id)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    // One round trip: the revisions, the user's rights and the shares of
    // every department the user belongs to, all from one statement's snapshot.
    const auto r = db.exec("SELECT l.version, r.access, COALESCE(u.is_admin, FALSE), s.item_type, s.item_id "
                           "FROM library l CROSS JOIN revisions r "
                           "LEFT JOIN users u ON u.id = $1 "
                           "LEFT JOIN memberships m ON m.user_id = u.id "
                           "LEFT JOIN shares s ON s.department_id = m.department_id "
                           "WHERE l.id = 1 AND r.id = 1",
                           PgParams().text(user_id));
    LibraryAccess access;
    // The outer joins leave at least one row even for an unknown user, so row 0 can be read
    // without a check; such a user gets is_admin false and no shares.
    access.revisions = {r.integer(0, 0), r.integer(0, 1)};
    access.is_admin = r.boolean(0, 2);
    for (int i = 0; i < r.rows(); ++i) {
        // item_type is NULL when there is no department or the department shares nothing. An item
        // shared by two of the user's departments is listed twice.
        if (!r.is_null(i, 3)) {
            access.shares.push_back({r.text(i, 3), r.text(i, 4)});
        }
    }
    return access;
}

std::optional<ChangeCounters> PgStore::known_change_counters()
{
    return feed_->known_counters();
}

std::optional<ChangeCounters> PgStore::change_counters()
{
    auto db = pool_.lease();
    const auto r = (*db).exec("SELECT l.version, r.access, r.accounts FROM library l, revisions r "
                              "WHERE l.id = 1 AND r.id = 1");
    return ChangeCounters{{r.integer(0, 0), r.integer(0, 1)}, r.integer(0, 2)};
}

LibraryRecord PgStore::library()
{
    auto db = pool_.lease();
    return read_library(*db);
}

// Saves only on top of the version the caller started from: with version 7 stored, base 7 becomes
// 8 and base 6 is stale. new_version is set before the commit, so it counts only when ok is
// returned.
WriteResult PgStore::replace_library(std::int64_t base_version, const std::string& folders_json,
                                     const LibraryStateEntry& entry, std::int64_t& new_version)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    // A concurrent save waits for the row and then finds the version moved
    // on: exactly one of several saves on the same base wins.
    const auto current = db.exec("SELECT version FROM library WHERE id = 1 FOR UPDATE");
    if (current.integer(0, 0) != base_version) {
        return WriteResult::stale;
    }
    // Has to come before the update, while the folders column still holds the base version.
    record_initial_state(db, base_version, entry.at);
    const auto r = db.exec("UPDATE library SET version = version + 1, folders = $2 WHERE id = 1 AND version = $1 "
                           "RETURNING version",
                           PgParams().integer(base_version).text(folders_json));
    if (r.rows() == 0) {
        return WriteResult::stale;
    }
    new_version = r.integer(0, 0);
    record_state(db, new_version, folders_json, entry);
    announce_change(db, StoreChange::library);
    tx.commit();
    return WriteResult::ok;
}

// Newest first. before = 0 means from the top; passing the last version received gives the next
// page. An empty author_id or item_id turns that filter off.
std::vector<LibraryStateInfo> PgStore::library_states(const HistoryQuery& query)
{
    auto db = pool_.lease();
    const auto r = (*db).exec(
        "SELECT version, saved_at, author_id, author_name, summary FROM library_states s "
        "WHERE ($1::bigint = 0 OR version < $1::bigint) AND ($2 = '' OR author_id = $2) AND ($3 = '' OR EXISTS "
        "(SELECT 1 FROM library_state_items i WHERE i.item_id = $3 AND i.version = s.version)) "
        "ORDER BY version DESC LIMIT $4",
        PgParams()
            .integer(query.before)
            .text(query.author_id)
            .text(query.item_id)
            .integer(static_cast<std::int64_t>(query.limit)));
    std::vector<LibraryStateInfo> states;
    for (int row = 0; row < r.rows(); ++row) {
        states.push_back({r.integer(row, 0), r.integer(row, 1), {r.text(row, 2), r.text(row, 3)}, r.text(row, 4)});
    }
    return states;
}

// Returns a base and the deltas to apply to it in order. With whole states at 1 and 10 and version
// 12 asked for, the base is 10 and the deltas are 11 and 12; for 10 itself there are none.
std::optional<LibraryStateChain> PgStore::library_state(std::int64_t version)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db, snapshot);
    const auto info = db.exec("SELECT version, saved_at, author_id, author_name, summary FROM library_states "
                              "WHERE version = $1",
                              PgParams().integer(version));
    if (info.rows() == 0) {
        return std::nullopt;
    }
    LibraryStateChain chain;
    chain.info = {info.integer(0, 0), info.integer(0, 1), {info.text(0, 2), info.text(0, 3)}, info.text(0, 4)};
    const auto current =
        db.exec("SELECT folders FROM library WHERE id = 1 AND version = $1", PgParams().integer(version));
    if (current.rows() == 1) {
        chain.base_json = current.text(0, 0);
        return chain;
    }
    const auto base = db.exec("SELECT version, full_state FROM library_states WHERE version <= $1 AND "
                              "full_state IS NOT NULL ORDER BY version DESC LIMIT 1",
                              PgParams().integer(version));
    if (base.rows() == 0) {
        throw StoreError("history: no whole state before version " + std::to_string(version), false);
    }
    chain.base_json = unpack_json(from_bytea(base.text(0, 1)));
    // Starts after the base, whose own changes are already part of its whole state.
    const auto deltas = db.exec("SELECT changes FROM library_states WHERE version > $1 AND version <= $2 "
                                "AND changes IS NOT NULL ORDER BY version",
                                PgParams().integer(base.integer(0, 0)).integer(version));
    for (int row = 0; row < deltas.rows(); ++row) {
        chain.deltas_json.push_back(unpack_json(from_bytea(deltas.text(row, 0))));
    }
    return chain;
}

void PgStore::record_audit(const AuditEntry& entry)
{
    auto db = pool_.lease();
    (*db).exec("INSERT INTO audit_log (at, actor_id, actor_name, action, subject_type, subject_id, subject_name, "
               "details, address) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
               PgParams()
                   .integer(entry.at)
                   .text(entry.actor.id)
                   .text(entry.actor.name)
                   .text(entry.action)
                   .text(entry.subject_type)
                   .text(entry.subject_id)
                   .text(entry.subject_name)
                   .text(entry.details_json)
                   .text(entry.address));
}

// account_id finds entries in which the account acted as well as those about it. Pages go by seq,
// newest first, as with library_states.
std::vector<AuditEntry> PgStore::audit_log(const AuditQuery& query)
{
    auto db = pool_.lease();
    const auto r = (*db).exec(
        "SELECT seq, at, actor_id, actor_name, action, subject_type, subject_id, subject_name, "
        "details, address FROM audit_log WHERE ($1::bigint = 0 OR seq < $1::bigint) AND ($2 = '' OR actor_id = $2 "
        "OR subject_id = $2) ORDER BY seq DESC LIMIT $3",
        PgParams().integer(query.before).text(query.account_id).integer(static_cast<std::int64_t>(query.limit)));
    std::vector<AuditEntry> entries;
    for (int row = 0; row < r.rows(); ++row) {
        entries.push_back({r.integer(row, 0),
                           r.integer(row, 1),
                           {r.text(row, 2), r.text(row, 3)},
                           r.text(row, 4),
                           r.text(row, 5),
                           r.text(row, 6),
                           r.text(row, 7),
                           r.text(row, 8),
                           r.text(row, 9)});
    }
    return entries;
}

// Merges old states into their successors, and drops audit entries older than the same cutoff. All
// of it commits together, so readers do not see a state removed whose changes are not yet in the
// next one.
void PgStore::thin_history(std::int64_t cutoff)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    // One thinning at a time across servers; saves go on meanwhile.
    db.exec("SELECT pg_advisory_xact_lock(7385018)");
    const auto old = db.exec("SELECT version, saved_at FROM library_states WHERE saved_at < $1 ORDER BY version",
                             PgParams().integer(cutoff));
    std::vector<std::pair<std::int64_t, std::int64_t>> old_states;
    for (int row = 0; row < old.rows(); ++row) {
        old_states.emplace_back(old.integer(row, 0), old.integer(row, 1));
    }
    const auto newest = db.exec("SELECT COALESCE(MAX(version), 0) FROM library_states").integer(0, 0);
    const auto load = [&](const char* where, std::int64_t version) -> std::optional<StoredState> {
        const auto r = db.exec(
            (std::string("SELECT version, saved_at, summary, changes, full_state FROM library_states WHERE ") + where)
                .c_str(),
            PgParams().integer(version));
        if (r.rows() == 0) {
            return std::nullopt;
        }
        StoredState state{r.integer(0, 0), r.integer(0, 1), r.text(0, 2), std::nullopt, std::nullopt};
        if (!r.is_null(0, 3)) {
            state.changes = from_bytea(r.text(0, 3));
        }
        if (!r.is_null(0, 4)) {
            state.full = from_bytea(r.text(0, 4));
        }
        return state;
    };
    for (const std::int64_t version : states_to_thin(old_states, newest)) {
        // Both states are read afresh in each round: when 3 was folded into 4 and 4 goes next, it
        // must be loaded with what it took over from 3.
        const auto dropped = load("version = $1", version);
        auto next = load("version = (SELECT MIN(version) FROM library_states WHERE version > $1)", version);
        // Without a successor there is nowhere to put the changes, so the state is kept.
        if (!dropped || !next) {
            continue;
        }
        fold_into_next(*dropped, *next);
        PgParams params;
        params.integer(next->version).text(next->summary_json);
        next->changes ? params.text(to_bytea(*next->changes)) : params.null();
        next->full ? params.text(to_bytea(*next->full)) : params.null();
        db.exec("UPDATE library_states SET summary = $2, changes = $3::bytea, full_state = $4::bytea "
                "WHERE version = $1",
                params);
        // Has to come before the DELETE, which removes the old item rows by cascade. Afterwards a
        // search for an item finds the state that took over its changes.
        db.exec("INSERT INTO library_state_items (item_id, version) SELECT item_id, $2 FROM library_state_items "
                "WHERE version = $1 ON CONFLICT DO NOTHING",
                PgParams().integer(version).integer(next->version));
        db.exec("DELETE FROM library_states WHERE version = $1", PgParams().integer(version));
    }
    db.exec("DELETE FROM audit_log WHERE at < $1", PgParams().integer(cutoff));
    tx.commit();
}

namespace
{

// Counts failures from `since` on in one pass. For failures (n, a), (n, b) and (m, a), asking for
// n and a gives 1 for the pair, 2 for the name and 2 for the address. The aggregate gives a row
// even without failures, so row 0 exists.
LoginHistory read_login_history(PgDb& db, const std::string& name_key, const std::string& address, std::int64_t since)
{
    const auto r = db.exec("SELECT COUNT(*) FILTER (WHERE name_key = $1 AND address = $2), "
                           "COUNT(*) FILTER (WHERE name_key = $1), COALESCE(MAX(at) FILTER (WHERE name_key = $1), 0), "
                           "COUNT(*) FILTER (WHERE address = $2), "
                           "(SELECT bool_or(name_key = $1) FROM login_successes WHERE address = $2) "
                           "FROM login_failures WHERE at >= $3 AND (name_key = $1 OR address = $2)",
                           PgParams().text(name_key).text(address).integer(since));
    LoginHistory history;
    history.pair_failures = r.integer(0, 0);
    history.name_failures = r.integer(0, 1);
    history.last_name_failure = r.integer(0, 2);
    history.address_failures = r.integer(0, 3);
    // bool_or is NULL when login_successes has no row for the address. Successes there under other
    // names only give false: the address is known, the pair is not.
    if (!r.is_null(0, 4)) {
        history.address_known = true;
        history.pair_known = r.boolean(0, 4);
    }
    return history;
}

} // namespace

LoginHistory PgStore::login_history(const std::string& name_key, const std::string& address, std::int64_t since)
{
    auto lease = pool_.lease();
    return read_login_history(*lease, name_key, address, since);
}

// The history returned is from before this attempt. Reading and recording under the same locks
// keeps parallel attempts from all seeing the same low count.
LoginHistory PgStore::count_login_attempt(const std::string& name_key, const std::string& address, std::int64_t when,
                                          std::int64_t since, const std::function<bool(const LoginHistory&)>& counts)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    // Attempts for the same name or from the same address, on any server,
    // wait here for each other until commit. Always name first, then
    // address: two attempts never hold them the other way round.
    db.exec("SELECT pg_advisory_xact_lock(7385018, hashtext($1))", PgParams().text(name_key));
    // hashtext may give two names the same number; they then merely wait for each other. The locks
    // end with the transaction.
    db.exec("SELECT pg_advisory_xact_lock(7385019, hashtext($1))", PgParams().text(address));
    const LoginHistory history = read_login_history(db, name_key, address, since);
    // `counts` decides whether the attempt is recorded. It runs with the locks held and a
    // connection leased, so it should be quick and lease none itself.
    if (counts(history)) {
        db.exec("DELETE FROM login_failures WHERE at < $1", PgParams().integer(since));
        db.exec("INSERT INTO login_failures (name_key, address, at) VALUES ($1, $2, $3)",
                PgParams().text(name_key).text(address).integer(when));
    }
    tx.commit();
    return history;
}

void PgStore::record_login_success(const std::string& name_key, const std::string& address, std::int64_t when)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    // Clears only the failures of this name from this address; those from other addresses keep
    // counting against the name.
    db.exec("DELETE FROM login_failures WHERE name_key = $1 AND address = $2", PgParams().text(name_key).text(address));
    db.exec("INSERT INTO login_successes (address, name_key, at) VALUES ($1, $2, $3) "
            "ON CONFLICT (address, name_key) DO UPDATE SET at = excluded.at",
            PgParams().text(address).text(name_key).integer(when));
    tx.commit();
}

// Forgets failures from every address for this name; login_successes keeps its rows, so known
// addresses stay known.
void PgStore::forget_login_failures(const std::string& name_key)
{
    auto db = pool_.lease();
    (*db).exec("DELETE FROM login_failures WHERE name_key = $1", PgParams().text(name_key));
}

} // namespace satzwerk::server
