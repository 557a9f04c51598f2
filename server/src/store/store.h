#pragma once

#include "store/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace satzwerk::server
{

// Everything the server keeps. Each call is atomic: a change either happens
// whole or not at all. Implementations must be safe to call from several
// threads at once.
class Store
{
public:
    virtual ~Store() = default;

    virtual std::size_t user_count() = 0;
    virtual std::optional<UserRecord> user_by_id(const std::string& id) = 0;
    virtual std::optional<UserRecord> user_by_name_key(const std::string& username_key) = 0;
    virtual std::vector<UserRecord> users() = 0;
    virtual WriteResult create_user(const NewUser& user) = 0;
    virtual WriteResult update_user(const std::string& id, const UserChanges& changes) = 0;
    virtual WriteResult delete_user(const std::string& id) = 0;
    virtual void record_login(const std::string& user_id, std::int64_t when) = 0;

    virtual void create_session(const std::string& digest, const std::string& user_id, std::int64_t when) = 0;
    virtual std::optional<SessionRecord> session(const std::string& digest) = 0;
    virtual void touch_session(const std::string& digest, std::int64_t when) = 0;
    virtual void delete_session(const std::string& digest) = 0;
    virtual void delete_sessions_idle_since(std::int64_t cutoff) = 0;

    virtual std::vector<DepartmentRecord> departments() = 0;
    virtual void create_department(const std::string& id, const std::string& name) = 0;
    virtual WriteResult update_department(const std::string& id, const DepartmentChanges& changes) = 0;
    virtual WriteResult delete_department(const std::string& id) = 0;
    // Shares of every department the user belongs to.
    virtual std::vector<Share> shares_for_user(const std::string& user_id) = 0;

    virtual Revisions revisions() = 0;
    virtual LibraryRecord library() = 0;
    // Replaces the tree when base_version is still current; the new version
    // is written to new_version.
    virtual WriteResult replace_library(std::int64_t base_version, const std::string& folders_json,
                                        std::int64_t& new_version) = 0;
};

} // namespace satzwerk::server
