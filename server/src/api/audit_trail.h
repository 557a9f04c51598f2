#pragma once

#include "api/handlers.h"

#include <nlohmann/json.hpp>

#include <string>

namespace satzwerk::server
{

// Writes one entry of the audit log: the caller (when signed in) did
// `action` to the subject. A failure to write it is logged and never undoes
// or fails the change it describes. Details must never hold a password or a
// token.
// `actor` stands in for the caller where there is none yet (sign-in).
struct AuditSubject {
    std::string type; // "user", "department"
    std::string id;
    std::string name;
};
void audit(ApiContext& context, const Call& call, const std::string& action, const AuditSubject& subject,
           const nlohmann::ordered_json& details = nlohmann::ordered_json::object(), const Actor* actor = nullptr);

// The name a person is shown with: the display name, else the user name.
std::string shown_name(const UserRecord& user);

} // namespace satzwerk::server
