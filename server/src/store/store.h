#pragma once

#include "store/records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace satzwerk::server
{

// The storage itself failed (not a rule). `busy` when other writers kept it
// occupied longer than a caller should wait: worth trying again.
struct StoreError : std::runtime_error {
    StoreError(const std::string& what, bool busy) : std::runtime_error(what), busy(busy) {}
    bool busy;
};

// The database cannot be reached at the moment (connection refused or lost,
// the server shutting down). Nothing of the failed call was written.
struct StoreUnavailable : StoreError {
    explicit StoreUnavailable(const std::string& what) : StoreError(what, true) {}
};

// What may have changed in the database; lets a cache in memory drop what
// went stale, also when another server sharing the database made the change.
enum class StoreChange {
    sessions,   // sessions ended
    accounts,   // users changed or deleted (and with them their sessions)
    access,     // departments, members, shares
    library,    // the tree
    everything, // changes may have been missed (the database was away)
};
using ChangeListener = std::function<void(StoreChange)>;

// Keeps a listener called while it lives; once destroyed, the listener is
// not running and never called again.
class ChangeSubscription
{
public:
    ChangeSubscription() = default;
    explicit ChangeSubscription(std::function<void()> end) : end_(std::move(end)) {}
    ~ChangeSubscription()
    {
        if (end_) {
            end_();
        }
    }
    ChangeSubscription(ChangeSubscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    ChangeSubscription& operator=(ChangeSubscription&&) = delete;
    ChangeSubscription(const ChangeSubscription&) = delete;
    ChangeSubscription& operator=(const ChangeSubscription&) = delete;

private:
    std::function<void()> end_;
};

// Everything the server keeps. Each call is atomic: a change either happens
// whole or not at all. Implementations must be safe to call from several
// threads at once.
class Store
{
public:
    virtual ~Store() = default;

    // The listener is called on a thread of the store, after the change was
    // committed, by stores that other processes may write to at the same
    // time; it must be quick and must not call the store. The embedded store
    // is only shared with this process and never calls it.
    [[nodiscard]] virtual ChangeSubscription watch_changes(ChangeListener listener)
    {
        (void)listener;
        return {};
    }

    virtual std::size_t user_count() = 0;
    virtual std::optional<UserRecord> user_by_id(const std::string& id) = 0;
    virtual std::optional<UserRecord> user_by_name_key(const std::string& username_key) = 0;
    virtual WriteResult create_user(const NewUser& user) = 0;
    // Member and department lists drop ids that were deleted meanwhile; an id
    // that never existed gives unknown_reference. A change or deletion that
    // would leave no active administrator gives last_admin and changes nothing.
    virtual WriteResult update_user(const std::string& id, const UserChanges& changes) = 0;
    virtual WriteResult delete_user(const std::string& id) = 0;
    virtual void record_login(const std::string& user_id, std::int64_t when) = 0;

    virtual void create_session(const std::string& digest, const std::string& user_id, std::int64_t when) = 0;
    virtual std::optional<SessionRecord> session(const std::string& digest) = 0;
    virtual void touch_session(const std::string& digest, std::int64_t when) = 0;
    virtual void delete_session(const std::string& digest) = 0;
    virtual void delete_sessions_idle_since(std::int64_t cutoff) = 0;

    virtual void create_department(const std::string& id, const std::string& name) = 0;
    virtual WriteResult update_department(const std::string& id, const DepartmentChanges& changes) = 0;
    virtual WriteResult delete_department(const std::string& id) = 0;

    virtual Overview overview() = 0;
    virtual LibraryAccess library_access(const std::string& user_id) = 0;
    virtual LibraryRecord library() = 0;
    // Read before every answer given from memory (sessions, library views),
    // so it must be cheap, and it must move with changes made by any process.
    // A store that cannot tell returns nothing: sessions and library access
    // are then read from it for every request.
    virtual std::optional<ChangeCounters> change_counters() { return std::nullopt; }
    // The same counters without asking the database, when the store knows
    // them to be current (read since the last change it learnt of, and no
    // older than it promises); nothing when only change_counters() can tell.
    // Safe to call from threads that must never wait for the database.
    virtual std::optional<ChangeCounters> known_change_counters() { return std::nullopt; }
    // Replaces the tree when base_version is still current and records the
    // new state in the history; the new version is written to new_version.
    virtual WriteResult replace_library(std::int64_t base_version, const std::string& folders_json,
                                        const LibraryStateEntry& entry, std::int64_t& new_version) = 0;

    // The library's history: saved states and the audit log.
    virtual std::vector<LibraryStateInfo> library_states(const HistoryQuery& query) = 0;
    virtual std::optional<LibraryStateChain> library_state(std::int64_t version) = 0;
    virtual void record_audit(const AuditEntry& entry) = 0;
    virtual std::vector<AuditEntry> audit_log(const AuditQuery& query) = 0;
    // Keeps of the states saved before `cutoff` only the last of each day
    // (UTC), never the current one, and forgets audit entries before it.
    virtual void thin_history(std::int64_t cutoff) = 0;

    // The sign-in throttle's memory: failures since `since`. A success
    // clears the failures of that name from that address and remembers the pair.
    virtual LoginHistory login_history(const std::string& name_key, const std::string& address, std::int64_t since) = 0;
    // Reads the history and, when `counts` says the attempt may go on, records
    // it as a failure at `when` (a correct password clears it afterwards), in
    // one step that excludes every other attempt for this name or address,
    // also by other processes: concurrent attempts cannot pass a limit.
    // Failures before `since` are dropped. Returns the history read.
    virtual LoginHistory count_login_attempt(const std::string& name_key, const std::string& address, std::int64_t when,
                                             std::int64_t since,
                                             const std::function<bool(const LoginHistory&)>& counts) = 0;
    virtual void record_login_success(const std::string& name_key, const std::string& address, std::int64_t when) = 0;
    // Every failure recorded for this name, from any address.
    virtual void forget_login_failures(const std::string& name_key) = 0;
};

} // namespace satzwerk::server
