#include "api/request_plan.h"

#include "api/authentication.h"

#include <exception>
#include <string_view>

namespace satzwerk::server
{

namespace
{

// Sign-in, password changes and account creation run Argon2id.
bool hashes_password(const HttpRequest& head)
{
    const std::string_view path = head.path;
    if (head.method == "POST") {
        return path == "/api/login" || path == "/api/me/password" || path == "/api/admin/users";
    }
    return head.method == "PATCH" && path.starts_with("/api/admin/users/");
}

} // namespace

RequestPlan plan_request(ApiContext& context, const HttpRequest& head, bool large_body)
{
    RequestPlan plan;
    plan.slow = hashes_password(head);
    if (large_body) {
        try {
            admit(context, head, Access::signed_in);
            plan.signed_in = true;
        } catch (const std::exception&) {
            // Not signed in (or the store failed): the small limit applies.
        }
    }
    return plan;
}

} // namespace satzwerk::server
