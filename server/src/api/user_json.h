#pragma once

#include "store/records.h"

#include <nlohmann/json.hpp>

namespace satzwerk::server
{

// The user as sign-in and /api/me describe them.
nlohmann::ordered_json user_summary(const UserRecord& user);
// The full record of the administration overview.
nlohmann::ordered_json user_overview(const UserRecord& user);
nlohmann::ordered_json department_json(const DepartmentRecord& department);

} // namespace satzwerk::server
