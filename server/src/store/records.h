#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace satzwerk::server
{

struct UserRecord {
    std::string id;
    std::string username;
    std::string display_name;
    std::string password_hash;
    bool is_admin = false;
    bool active = true;
    bool must_change_password = true;
    std::int64_t last_login = 0; // 0: never signed in
    std::vector<std::string> department_ids;
};

struct Share {
    std::string type; // "folder" or "snippet"
    std::string id;

    friend bool operator==(const Share&, const Share&) = default;
};

struct DepartmentRecord {
    std::string id;
    std::string name;
    std::vector<std::string> member_ids;
    std::vector<Share> shares;
};

struct SessionRecord {
    UserRecord user;
    std::int64_t last_used = 0;
};

struct LibraryRecord {
    std::int64_t version = 0;
    std::string folders_json; // the whole tree, already validated
};

// Counters that move whenever what some user may see can have changed.
struct Revisions {
    std::int64_t library = 0;
    std::int64_t access = 0; // departments, members, shares, rights

    friend bool operator==(const Revisions&, const Revisions&) = default;
};

// What answers kept in memory depend on, read at one moment. `accounts`
// moves with every change to an account or a session, by any process.
struct ChangeCounters {
    Revisions revisions;
    std::int64_t accounts = 0;
};

struct NewUser {
    std::string id;
    std::string username;
    std::string username_key;
    std::string display_name;
    std::string password_hash;
    bool is_admin = false;
    bool must_change_password = true;
};

// Fields left empty stay as they are.
struct UserChanges {
    std::optional<std::string> display_name;
    std::optional<std::vector<std::string>> department_ids;
    std::optional<bool> is_admin;
    std::optional<bool> active;
    std::optional<std::string> password_hash;
    std::optional<bool> must_change_password;
    // With a new password: every session of the user ends, except this one.
    std::string keep_session_digest;
};

struct DepartmentChanges {
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> member_ids;
    std::optional<std::vector<Share>> shares;
};

enum class WriteResult {
    ok,
    not_found,         // the addressed record does not exist
    duplicate,         // a unique name is taken
    unknown_reference, // a listed user or department does not exist
    stale,             // the library moved on since the base version
    last_admin,        // the change would leave no active administrator
};

// The administration overview, read at one moment.
struct Overview {
    std::vector<UserRecord> users;
    std::vector<DepartmentRecord> departments;
    LibraryRecord library;
};

// What decides which library a user sees, read at one moment.
struct LibraryAccess {
    Revisions revisions;
    bool is_admin = false;
    std::vector<Share> shares; // of every department the user belongs to
};

// What the sign-in throttle knows about an attempt's user name and address
// since the start of its window.
struct LoginHistory {
    std::int64_t pair_failures = 0; // this name from this address
    std::int64_t name_failures = 0; // this name from anywhere
    std::int64_t last_name_failure = 0;
    std::int64_t address_failures = 0; // any name from this address
    bool pair_known = false;           // this name has signed in from this address before
    bool address_known = false;        // someone has signed in from this address before
};

// Who made a change, with the name they had at that moment.
struct Actor {
    std::string id;
    std::string name;
};

// The history entry of one library save, written in the same transaction as
// the save. The delta and the summary describe the change against the state
// the save was based on.
struct LibraryStateEntry {
    Actor author;
    std::int64_t at = 0;
    std::string summary_json = "{}";
    std::string delta_json = "{}";
    std::vector<std::string> item_ids; // touched folders and snippets, for filtering
};

// One saved state as the history list shows it.
struct LibraryStateInfo {
    std::int64_t version = 0;
    std::int64_t saved_at = 0;
    Actor author;
    std::string summary_json;
};

// Newest first; `before` 0 starts with the newest state. Empty filters match all.
struct HistoryQuery {
    std::int64_t before = 0;
    std::size_t limit = 50;
    std::string author_id;
    std::string item_id;
};

// What rebuilds one saved state: the nearest whole state at or before it and
// the deltas after that one up to it, oldest first.
struct LibraryStateChain {
    LibraryStateInfo info;
    std::string base_json;
    std::vector<std::string> deltas_json;
};

// One entry of the audit log. `details_json` never holds a password or token.
struct AuditEntry {
    std::int64_t seq = 0;
    std::int64_t at = 0;
    Actor actor;
    std::string action;
    std::string subject_type; // "user", "department" or empty
    std::string subject_id;
    std::string subject_name;
    std::string details_json = "{}";
    std::string address;
};

// Newest first; `account` matches the actor or the subject.
struct AuditQuery {
    std::int64_t before = 0;
    std::size_t limit = 50;
    std::string account_id;
};

} // namespace satzwerk::server
