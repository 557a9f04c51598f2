#pragma once

#include "api/api_context.h"

#include <optional>

namespace satzwerk::server
{

// Who may call a route.
enum class Access {
    open,      // anyone, also without a token
    signed_in, // a valid session, also one still holding a start password
    member,    // signed in with an own password
    admin,     // an active administrator with an own password
};

struct Caller {
    UserRecord user;
    std::string session_digest;
    // The store's counters read just before the session was checked, when it
    // keeps them: answers from memory built at these counters are current.
    std::optional<ChangeCounters> counters;
};

// The caller behind the request's bearer token when `access` allows them;
// nothing for open routes. ApiError 401 when the token is missing, unknown,
// expired or belongs to an inactive account; 403 when the account lacks the
// rights or must first replace its start password.
std::optional<Caller> admit(ApiContext& context, const HttpRequest& request, Access access);

// The same from memory alone, at counters the store knows without asking
// the database: the caller when the session is kept in memory and needs
// nothing of the store now. Nothing otherwise, refusals included: admit()
// then decides.
std::optional<Caller> admit_from_memory(ApiContext& context, const HttpRequest& request, Access access,
                                        const ChangeCounters& counters);

// The token's digest when the request carries one, else empty.
std::string bearer_digest(const HttpRequest& request);

// Ends the session in the store and in the server's memory.
void end_session(ApiContext& context, const std::string& digest);

extern const char* const must_change_password_message;
extern const char* const session_expired_message;

} // namespace satzwerk::server
