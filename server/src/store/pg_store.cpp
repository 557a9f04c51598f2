/*
 * Stores accounts, departments, sessions, the library and login attempts in PostgreSQL. Each
 * method leases a pooled connection and, where several statements belong together, wraps them in a
 * PgTransaction that takes effect only at commit(), so an early return with an error result leaves
 * nothing behind. Writers that check a rule across rows first take structure_lock, and multi-query
 * reads use a snapshot. Changes that affect access raise the access revision in the same
 * transaction, and announcements are likewise made before the commit.
 */
#include "store/pg_store.h"

#include "store/pg_migrations.h"

#include <unordered_map>
#include <unordered_set>

namespace satzwerk::server
{

namespace
{

// Held for the rest of a transaction that changes accounts, departments or
// shares: the counterpart of the embedded store's single writer.
constexpr const char* structure_lock = "SELECT pg_advisory_xact_lock(7385017)";
// Repeatable read gives every statement of the transaction the same view of the data, so rows read
// by one query fit those read by the next.
constexpr const char* snapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

// The order is fixed by read_user, which reads by position. The query in session() spells out the
// same columns with a table prefix and has to change along with this list.
constexpr const char* user_columns = "id, username, display_name, password_hash, is_admin, active, "
                                     "must_change_password, COALESCE(last_login, 0)";

// Reads eight consecutive columns starting at `first`, in the order of user_columns. The
// department ids are not among them and stay empty until the caller fills them.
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

// Finds one user by whichever column `where` names, then adds the department ids in the user's own
// order. `where` becomes part of the SQL text, so it must be a fixed column name; only `key` is
// bound as a parameter.
std::optional<UserRecord> load_user(PgDb& db, const char* where, const std::string& key)
{
    // Keeps the user row and the memberships consistent if another server edits them between the
    // two queries.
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

// `sql` has to take the id as its single parameter $1; one returned row is enough, whatever it
// contains.
bool exists(PgDb& db, const char* sql, const std::string& id)
{
    return db.exec(sql, PgParams().text(id)).rows() > 0;
}

// Has to run inside the caller's transaction, so that the new revision and the change it stands
// for become visible together.
void bump_access(PgDb& db)
{
    db.exec("UPDATE revisions SET access = access + 1 WHERE id = 1");
    announce_change(db, StoreChange::access);
}

// Lets set_memberships edit the one memberships table from either end. `position` orders the
// entries in the owner's list, and `other_position` is the owner's place in the list of the other
// side.
struct MembershipSide {
    const char* owner;
    const char* other;
    const char* position;
    const char* other_position;
};

// For a user, department_position orders the user's departments and member_position is the user's
// place within each department; department_side swaps the two roles.
constexpr MembershipSide user_side{"user_id", "department_id", "department_position", "member_position"};
constexpr MembershipSide department_side{"department_id", "user_id", "member_position", "department_position"};

// Makes the owner's list exactly `wanted`, in that order; on the other side
// newcomers are listed last. Column names come from the two sides above.
void set_memberships(PgDb& db, const MembershipSide& side, const std::string& owner,
                     const std::vector<std::string>& wanted)
{
    const std::string owner_column = side.owner;
    const std::string other_column = side.other;
    // A set for quick lookup while deleting; the order still comes from `wanted`.
    const std::unordered_set<std::string> keep(wanted.begin(), wanted.end());
    const std::string pair = " WHERE " + owner_column + " = $1 AND " + other_column + " = $2";
    const auto current =
        db.exec(("SELECT " + other_column + " FROM memberships WHERE " + owner_column + " = $1").c_str(),
                PgParams().text(owner));
    // Only rows missing from `wanted` are deleted. Clearing the whole list and inserting it again
    // would lose the place that kept entries have on the other side.
    for (int i = 0; i < current.rows(); ++i) {
        if (!keep.contains(current.text(i, 0))) {
            db.exec(("DELETE FROM memberships" + pair).c_str(), PgParams().text(owner).text(current.text(i, 0)));
        }
    }
    const std::string update = std::string("UPDATE memberships SET ") + side.position + " = $3" + pair;
    // The aggregate yields one row even when nothing matches, so the first entry on the other side
    // gets -1 + 1 = 0 and a later one the highest position plus 1.
    const std::string insert = "INSERT INTO memberships (" + owner_column + ", " + other_column + ", " + side.position +
                               ", " + side.other_position + ") SELECT $1, $2, $3, COALESCE(MAX(" + side.other_position +
                               "), -1) + 1 FROM memberships WHERE " + other_column + " = $2";
    // With A and B stored and B, C wanted, A is already deleted, B moves to position 0, and C
    // matches no row to update and is inserted at 1.
    std::int64_t position = 0;
    for (const auto& other : wanted) {
        const auto updated = db.exec(update.c_str(), PgParams().text(owner).text(other).integer(position));
        if (updated.affected() == 0) {
            db.exec(insert.c_str(), PgParams().text(owner).text(other).integer(position));
        }
        ++position;
    }
}

// Meant to be asked after the change but before the commit: the transaction sees its own writes,
// so the answer describes the state about to be saved.
bool has_active_admin(PgDb& db)
{
    return db.exec("SELECT 1 FROM users WHERE is_admin AND active LIMIT 1").rows() > 0;
}

// The listed ids that still exist, in order. Ids deleted since are dropped;
// nothing when one of them never existed.
std::optional<std::vector<std::string>> existing_ids(PgDb& db, const char* table, const char* kind,
                                                     const std::vector<std::string>& ids)
{
    // `table` is spliced into the SQL and must be a fixed name; the ids themselves are bound.
    const std::string present = std::string("SELECT 1 FROM ") + table + " WHERE id = $1";
    std::vector<std::string> kept;
    for (const auto& id : ids) {
        if (exists(db, present.c_str(), id)) {
            // An id found in neither table rejects the whole list, while one recorded in
            // deleted_ids is merely skipped. With B deleted, the list A, B, C gives A, C.
            kept.push_back(id);
        } else if (db.exec("SELECT 1 FROM deleted_ids WHERE kind = $1 AND id = $2", PgParams().text(kind).text(id))
                       .rows() == 0) {
            return std::nullopt;
        }
    }
    return kept;
}

// Shared by users and departments. The row is deleted first and the rules are checked afterwards,
// so a refusal depends on leaving without commit() to undo the delete.
WriteResult delete_row(PgDb& db, const char* table, const char* kind, const std::string& id, StoreChange change)
{
    PgTransaction tx(db);
    db.exec(structure_lock);
    const auto deleted = db.exec((std::string("DELETE FROM ") + table + " WHERE id = $1").c_str(), PgParams().text(id));
    if (deleted.affected() == 0) {
        return WriteResult::not_found;
    }
    // Deleting the only active administrator ends here, with the delete still uncommitted.
    if (!has_active_admin(db)) {
        return WriteResult::last_admin;
    }
    // Remembers the id, so that a list sent by someone who has not yet seen the deletion is still
    // accepted by existing_ids. A repeated entry is ignored.
    db.exec("INSERT INTO deleted_ids (kind, id) VALUES ($1, $2) ON CONFLICT DO NOTHING",
            PgParams().text(kind).text(id));
    bump_access(db);
    announce_change(db, change);
    tx.commit();
    return WriteResult::ok;
}

// Relies on the single library row with id 1 being there, as it reads row 0 without checking the
// row count.
LibraryRecord read_library(PgDb& db)
{
    const auto r = db.exec("SELECT version, folders FROM library WHERE id = 1");
    return {r.integer(0, 0), r.text(0, 1)};
}

std::unique_ptr<PgDb> open(const std::string& conninfo)
{
    return std::make_unique<PgDb>(conninfo);
}

} // namespace

// The opener keeps its own copy of conninfo because it runs later, whenever lease() needs another
// connection. The connection opened here joins the pool and counts toward `connections`.
PgStore::PgStore(const std::string& conninfo, std::size_t connections)
    : pool_(connections, [conninfo] {
          auto db = open(conninfo);
          db->limit_time();
          return db;
      })
{
    auto first = open(conninfo);
    // Migrations run before limit_time() is applied to this connection and before the pool or the
    // change feed can use the schema.
    apply_pg_migrations(*first);
    first->limit_time();
    pool_.add(std::move(first));
    feed_ = std::make_unique<PgChangeFeed>(conninfo);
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
    // Holding the lock from the check to the commit keeps another create_user from inserting the
    // same username_key in between.
    db.exec(structure_lock);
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

// Applies only the fields that are set, all in one transaction. An error result at any point
// discards the changes already made, so the caller never sees half an update.
WriteResult PgStore::update_user(const std::string& id, const UserChanges& changes)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    db.exec(structure_lock);
    if (!exists(db, "SELECT 1 FROM users WHERE id = $1", id)) {
        return WriteResult::not_found;
    }
    // An unset list leaves the memberships alone, while an empty one removes them all.
    if (changes.department_ids) {
        const auto departments = existing_ids(db, "departments", "department", *changes.department_ids);
        if (!departments) {
            return WriteResult::unknown_reference;
        }
        // Takes the filtered list, so ids of departments deleted in the meantime do not reach the
        // memberships table.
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
        // Deactivating ends the user's sessions in the same commit; activating again does not
        // bring them back.
        if (!*changes.active) {
            db.exec("DELETE FROM sessions WHERE user_id = $1", PgParams().text(id));
        }
    }
    if (changes.password_hash) {
        db.exec("UPDATE users SET password_hash = $2 WHERE id = $1", PgParams().text(id).text(*changes.password_hash));
        // A new password ends the user's other sessions, but the one whose digest the caller
        // passes stays open.
        db.exec("DELETE FROM sessions WHERE user_id = $1 AND token_digest <> $2",
                PgParams().text(id).text(changes.keep_session_digest));
    }
    if (changes.must_change_password) {
        db.exec("UPDATE users SET must_change_password = $2 WHERE id = $1",
                PgParams().text(id).boolean(*changes.must_change_password));
    }
    // Runs after both updates, so a request that changes is_admin and active together is judged by
    // its final result. Taking the rights from the only active administrator returns here without
    // a commit.
    if ((changes.is_admin || changes.active) && !has_active_admin(db)) {
        return WriteResult::last_admin;
    }
    // Only departments, admin rights and the active flag count as access; a new display name or
    // password leaves that revision as it was.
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

// Runs as a single statement of its own, and an unknown id simply updates no row.
void PgStore::record_login(const std::string& user_id, std::int64_t when)
{
    auto db = pool_.lease();
    (*db).exec("UPDATE users SET last_login = $2 WHERE id = $1", PgParams().text(user_id).integer(when));
}

// Stores the digest it is given, not the token, and starts last_used at the creation time.
void PgStore::create_session(const std::string& digest, const std::string& user_id, std::int64_t when)
{
    auto db = pool_.lease();
    (*db).exec("INSERT INTO sessions (token_digest, user_id, created_at, last_used) VALUES ($1, $2, $3, $3)",
               PgParams().text(digest).text(user_id).integer(when));
}

std::optional<SessionRecord> PgStore::session(const std::string& digest)
{
    auto db = pool_.lease();
    // last_used takes column 0, so the user's columns start at 1, which is the offset passed to
    // read_user below. The active flag is returned rather than filtered on, which leaves that
    // check to the caller.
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

// Moves last_used forward, the value delete_sessions_idle_since compares with its cutoff; a digest
// that no longer exists changes nothing.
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
    // Announces only when a row was really removed, so a repeated logout stays silent.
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
    // The comparison is strict: with a cutoff of 1000, a session last used at 1000 stays and one
    // from 999 goes.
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

// Works like update_user from the other end: set fields are applied, unset ones stay, and an error
// result discards everything done so far.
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
        // Shares are replaced as a whole and numbered from 0 in the given order, so an empty list
        // removes them all.
        db.exec("DELETE FROM shares WHERE department_id = $1", PgParams().text(id));
        std::int64_t position = 0;
        for (const auto& share : *changes.shares) {
            db.exec("INSERT INTO shares (department_id, position, item_type, item_id) VALUES ($1, $2, $3, $4)",
                    PgParams().text(id).integer(position++).text(share.type).text(share.id));
        }
    }
    // A rename alone does not change who may see what, so it leaves the access revision unchanged.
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

// Builds the complete picture from separate queries, joined here in memory: users and departments
// first, then each link row is appended to the entry it belongs to.
Overview PgStore::overview()
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    // One snapshot covers all the queries. Without it, a membership added midway could name a user
    // missing from the map, and at() would throw.
    PgTransaction tx(db, snapshot);
    Overview result;
    const auto users =
        db.exec((std::string("SELECT ") + user_columns + " FROM users ORDER BY created_at, seq").c_str());
    // Maps an id to an index rather than a pointer, because the vector may move its elements as it
    // grows.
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
    // The memberships are read twice, because the order of a user's departments and the order of a
    // department's members are stored separately.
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

// The left joins keep at least one row even for an unknown user, who then gets the revisions, no
// admin rights and no shares.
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
    // The revisions and the admin flag repeat on every row, so the first is enough.
    access.revisions = {r.integer(0, 0), r.integer(0, 1)};
    access.is_admin = r.boolean(0, 2);
    for (int i = 0; i < r.rows(); ++i) {
        // A department without shares, or a user without departments, still yields a row, with
        // nulls in the share columns. Departments with 3 and 0 shares give 4 rows and 3 entries;
        // an item shared by two departments is listed twice.
        if (!r.is_null(i, 3)) {
            access.shares.push_back({r.text(i, 3), r.text(i, 4)});
        }
    }
    return access;
}

std::optional<ChangeCounters> PgStore::change_counters()
{
    auto db = pool_.lease();
    // A single statement reads all three counters, so they belong to the same moment without an
    // explicit transaction.
    const auto r = (*db).exec("SELECT l.version, r.access, r.accounts FROM library l, revisions r "
                              "WHERE l.id = 1 AND r.id = 1");
    return ChangeCounters{{r.integer(0, 0), r.integer(0, 1)}, r.integer(0, 2)};
}

LibraryRecord PgStore::library()
{
    auto db = pool_.lease();
    return read_library(*db);
}

// Saves only if the stored version is still base_version: with 7 stored, a save based on 7 makes
// it 8, and a second one based on 7 matches no row and is stale. new_version is written only on
// success.
WriteResult PgStore::replace_library(std::int64_t base_version, const std::string& folders_json,
                                     std::int64_t& new_version)
{
    auto lease = pool_.lease();
    PgDb& db = *lease;
    PgTransaction tx(db);
    // A concurrent save waits for the row and then finds the version moved
    // on: exactly one of several saves on the same base wins.
    const auto r = db.exec("UPDATE library SET version = version + 1, folders = $2 WHERE id = 1 AND version = $1 "
                           "RETURNING version",
                           PgParams().integer(base_version).text(folders_json));
    if (r.rows() == 0) {
        return WriteResult::stale;
    }
    new_version = r.integer(0, 0);
    announce_change(db, StoreChange::library);
    tx.commit();
    return WriteResult::ok;
}

namespace
{

// Summarises in one row the failures since `since` for this name, this address and both together.
// If A failed twice from here and once elsewhere, and B three times from here, A's attempt sees 2
// for the pair, 3 for the name and 5 for the address.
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
    // bool_or over no rows is null, which means that nobody has logged in from this address.
    // Otherwise it tells whether this name has, and `since` does not limit that part.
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

// Reads the history, lets `counts` decide whether the attempt is recorded, and returns the history
// as it was before this attempt. `counts` runs while the locks and the connection are held, so it
// should be quick, and a call from it into this store would need a second connection.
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
    // The first number keeps name locks apart from address locks. Two names with the same hash
    // merely wait for each other, since the counting itself compares the full text.
    db.exec("SELECT pg_advisory_xact_lock(7385019, hashtext($1))", PgParams().text(address));
    const LoginHistory history = read_login_history(db, name_key, address, since);
    if (counts(history)) {
        // Clears expired failures of all names, not just this one, so the table is trimmed as
        // attempts are recorded.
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
    // Forgets only the failures of this name from this address; those from elsewhere still count
    // against the name.
    db.exec("DELETE FROM login_failures WHERE name_key = $1 AND address = $2", PgParams().text(name_key).text(address));
    // Keeps one row per address and name with the latest time, which read_login_history later uses
    // to recognise the pair.
    db.exec("INSERT INTO login_successes (address, name_key, at) VALUES ($1, $2, $3) "
            "ON CONFLICT (address, name_key) DO UPDATE SET at = excluded.at",
            PgParams().text(address).text(name_key).integer(when));
    tx.commit();
}

// Clears the name's failures from every address, unlike record_login_success, and leaves the
// recorded successes in place.
void PgStore::forget_login_failures(const std::string& name_key)
{
    auto db = pool_.lease();
    (*db).exec("DELETE FROM login_failures WHERE name_key = $1", PgParams().text(name_key));
}

} // namespace satzwerk::server
