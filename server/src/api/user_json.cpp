/*
 * Builds the JSON for users and departments field by field, so a new record field stays out of
 * replies until it is added here; user_overview extends user_summary.
 */
#include "api/user_json.h"

#include "domain/clock.h"

namespace satzwerk::server
{

nlohmann::ordered_json user_summary(const UserRecord& user)
{
    return {{"id", user.id},
            {"username", user.username},
            {"displayName", user.display_name},
            {"isAdmin", user.is_admin},
            {"mustChangePassword", user.must_change_password}};
}

nlohmann::ordered_json user_overview(const UserRecord& user)
{
    auto out = user_summary(user);
    out["active"] = user.active;
    out["departmentIds"] = user.department_ids;
    // Zero means no sign-in yet and gives an empty string instead of a date in 1970.
    out["lastLogin"] = user.last_login > 0 ? format_utc(user.last_login) : std::string();
    return out;
}

nlohmann::ordered_json department_json(const DepartmentRecord& department)
{
    // Created as an array so that a department without shares yields [] and not null.
    auto shares = nlohmann::ordered_json::array();
    for (const auto& share : department.shares) {
        shares.push_back({{"type", share.type}, {"id", share.id}});
    }
    return {{"id", department.id},
            {"name", department.name},
            {"memberIds", department.member_ids},
            {"shares", std::move(shares)}};
}

} // namespace satzwerk::server
