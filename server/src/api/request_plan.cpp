/*
 * Plans a request from its method and path alone: which lane it runs in and which body size it may
 * have. A separate check tells whether the sender is an administrator and may send a large body.
 */
#include "api/request_plan.h"

#include "api/authentication.h"
#include "api/router.h"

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
    // The body is not looked at, so a PATCH on a user counts even if it leaves the password alone.
    return head.method == "PATCH" && path.starts_with("/api/admin/users/");
}

BodySize body_size(const HttpRequest& head)
{
    if (head.method == "PUT" && head.path == "/api/admin/library") {
        return BodySize::library_save;
    }
    if ((head.method == "POST" || head.method == "PATCH") && std::string_view(head.path).starts_with("/api/admin/")) {
        return BodySize::ordinary;
    }
    return BodySize::small;
}

} // namespace

RequestPlan plan_request(const HttpRequest& head)
{
    // Comes first because body_size() tests only a prefix: a POST to an unknown path under
    // /api/admin/ would otherwise count as ordinary.
    if (head.method == "OPTIONS" || !route_exists(head.method, head.path)) {
        return {};
    }
    return {hashes_password(head) ? Lane::hashing : Lane::store, body_size(head)};
}

bool may_send_large_body(ApiContext& context, const HttpRequest& head)
{
    try {
        // Only whether this throws matters, but admit() does its full work, so the call can also
        // end an expired session or refresh a live one.
        admit(context, head, Access::admin);
        return true;
    } catch (const std::exception&) {
        // Not an administrator (or the database failed): the ordinary limit applies.
        return false;
    }
}

} // namespace satzwerk::server
