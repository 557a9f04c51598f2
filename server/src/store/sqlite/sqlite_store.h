/*
 * Implements the Store interface on SQLite by keeping a pool of open connections. A call borrows a
 * connection through lease(), and give_back() takes ownership of it again; mutex_ and available_
 * coordinate the callers sharing the pool. Beside the pool, a file watch and a set of remembered
 * counters let the change counters be answered without a query while the database files stay
 * untouched.
 */
#pragma once

#include "store/known_counters.h"
#include "store/sqlite/sqlite_db.h"
#include "store/sqlite/sqlite_file_watch.h"
#include "store/store.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace satzwerk::server
{

// The embedded back end: one database file in WAL mode, one connection per
// concurrent caller (readers do not wait for each other), every change in
// one IMMEDIATE transaction.
class SqliteStore final : public Store
{
public:
    SqliteStore(const std::string& path, std::size_t connections);

    std::size_t user_count() override;
    std::optional<UserRecord> user_by_id(const std::string& id) override;
    std::optional<UserRecord> user_by_name_key(const std::string& username_key) override;
    WriteResult create_user(const NewUser& user) override;
    WriteResult update_user(const std::string& id, const UserChanges& changes) override;
    WriteResult delete_user(const std::string& id) override;
    void record_login(const std::string& user_id, std::int64_t when) override;

    void create_session(const std::string& digest, const std::string& user_id, std::int64_t when) override;
    std::optional<SessionRecord> session(const std::string& digest) override;
    void touch_session(const std::string& digest, std::int64_t when) override;
    void delete_session(const std::string& digest) override;
    void delete_sessions_idle_since(std::int64_t cutoff) override;

    void create_department(const std::string& id, const std::string& name) override;
    WriteResult update_department(const std::string& id, const DepartmentChanges& changes) override;
    WriteResult delete_department(const std::string& id) override;

    Overview overview() override;
    LibraryAccess library_access(const std::string& user_id) override;
    std::optional<ChangeCounters> change_counters() override;
    // Must not take a lease, since callers may be threads that can never wait for the database. An
    // empty result sends them to change_counters().
    std::optional<ChangeCounters> known_change_counters() override;
    LibraryRecord library() override;
    // If base_version is 7 but version 8 is stored, the tree stays as it is, so check the result
    // before using new_version.
    WriteResult replace_library(std::int64_t base_version, const std::string& folders_json,
                                const LibraryStateEntry& entry, std::int64_t& new_version) override;
    std::vector<LibraryStateInfo> library_states(const HistoryQuery& query) override;
    std::optional<LibraryStateChain> library_state(std::int64_t version) override;
    void record_audit(const AuditEntry& entry) override;
    std::vector<AuditEntry> audit_log(const AuditQuery& query) override;
    void thin_history(std::int64_t cutoff) override;

    LoginHistory login_history(const std::string& name_key, const std::string& address, std::int64_t since) override;
    // `counts` is asked between the read and the write, so it must not call the store itself. The
    // returned history leaves out this attempt: with two earlier failures it shows two, even when
    // a third was just recorded.
    LoginHistory count_login_attempt(const std::string& name_key, const std::string& address, std::int64_t when,
                                     std::int64_t since,
                                     const std::function<bool(const LoginHistory&)>& counts) override;
    void record_login_success(const std::string& name_key, const std::string& address, std::int64_t when) override;
    void forget_login_failures(const std::string& name_key) override;

private:
    // Only declared here; the full definition has to come before any code that calls lease().
    class Lease;
    Lease lease();
    void give_back(std::unique_ptr<SqliteDb> db);

    std::mutex mutex_;
    std::condition_variable available_;
    // Owns just the connections not in use; a leased one is absent until give_back(), so the store
    // must outlive every lease.
    std::vector<std::unique_ptr<SqliteDb>> idle_;

    // The counters stay known until something writes to the database's files.
    SqliteFileWatch watch_;
    // A count and not a flag, because callers can overlap: when one of two finishes, it still
    // reads 1.
    std::atomic<int> taking_news_{0}; // callers taking the watch's news right now
    KnownCounters known_;
};

} // namespace satzwerk::server
