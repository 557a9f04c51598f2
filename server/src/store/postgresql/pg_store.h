#pragma once

#include "store/connection_pool.h"
#include "store/postgresql/pg_changes.h"
#include "store/postgresql/pg_db.h"
#include "store/store.h"

#include <memory>
#include <string>

namespace satzwerk::server
{

// The shared back end: several servers on one PostgreSQL database. Changes
// that must be atomic run in one transaction; those that touch accounts,
// departments or shares first take one transaction-scoped advisory lock, so
// rules spanning rows (the last administrator, ids deleted meanwhile) hold
// across servers. Reads that span tables see one snapshot.
class PgStore final : public Store
{
public:
    // Throws StoreUnavailable when the database cannot be reached.
    PgStore(const std::string& conninfo, std::size_t connections);

    ChangeSubscription watch_changes(ChangeListener listener) override;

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
    std::optional<ChangeCounters> known_change_counters() override;
    LibraryRecord library() override;
    WriteResult replace_library(std::int64_t base_version, const std::string& folders_json,
                                const LibraryStateEntry& entry, std::int64_t& new_version) override;
    std::vector<LibraryStateInfo> library_states(const HistoryQuery& query) override;
    std::optional<LibraryStateChain> library_state(std::int64_t version) override;
    void record_audit(const AuditEntry& entry) override;
    std::vector<AuditEntry> audit_log(const AuditQuery& query) override;
    void thin_history(std::int64_t cutoff) override;

    LoginHistory login_history(const std::string& name_key, const std::string& address, std::int64_t since) override;
    LoginHistory count_login_attempt(const std::string& name_key, const std::string& address, std::int64_t when,
                                     std::int64_t since,
                                     const std::function<bool(const LoginHistory&)>& counts) override;
    void record_login_success(const std::string& name_key, const std::string& address, std::int64_t when) override;
    void forget_login_failures(const std::string& name_key) override;

private:
    ConnectionPool<PgDb> pool_;
    std::unique_ptr<PgChangeFeed> feed_;
};

} // namespace satzwerk::server
