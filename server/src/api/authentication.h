#pragma once

#include "api/api_context.h"

namespace satzwerk::server
{

struct Caller {
    UserRecord user;
    std::string session_digest;
};

// The signed-in user behind the request's bearer token; ApiError 401 when
// the token is missing, unknown, expired or belongs to an inactive account.
Caller authenticate(ApiContext& context, const HttpRequest& request);

// As above, and the user must be an active administrator with their own
// password (ApiError 403 otherwise).
Caller authenticate_admin(ApiContext& context, const HttpRequest& request);

// The token's digest when the request carries one, else empty.
std::string bearer_digest(const HttpRequest& request);

extern const char* const must_change_password_message;

} // namespace satzwerk::server
