#pragma once

#include "api/api_context.h"
#include "api/authentication.h"

#include <optional>
#include <string>

namespace satzwerk::server
{

// One request as its handler sees it. The router has already checked the
// route's access: `caller` is set on every route that is not open.
struct Call {
    const HttpRequest& request;
    std::optional<Caller> caller;
    std::string id; // the decoded last path segment on routes that end in an id

    const UserRecord& user() const { return caller->user; }
};

// One function per call.
Reply login(ApiContext& context, const Call& call);
// The cheap part of a sign-in (a readable body, the throttle), before it may
// wait for a hashing thread; true when this name has signed in from this
// address before. Throws ApiError as the sign-in itself would.
bool check_login_before_hashing(ApiContext& context, const HttpRequest& request);
Reply logout(ApiContext& context, const Call& call);
Reply get_me(ApiContext& context, const Call& call);
Reply change_own_password(ApiContext& context, const Call& call);

Reply get_library(ApiContext& context, const Call& call);
// The same from memory alone (the caller admitted from memory): nothing when
// the store would have to be asked.
std::optional<Reply> get_library_from_memory(ApiContext& context, const Call& call);
Reply put_library(ApiContext& context, const Call& call);
Reply get_overview(ApiContext& context, const Call& call);

Reply get_history(ApiContext& context, const Call& call);
Reply get_history_state(ApiContext& context, const Call& call);
Reply get_history_diff(ApiContext& context, const Call& call);
Reply get_audit_log(ApiContext& context, const Call& call);

Reply create_department(ApiContext& context, const Call& call);
Reply update_department(ApiContext& context, const Call& call);
Reply delete_department(ApiContext& context, const Call& call);

Reply create_user(ApiContext& context, const Call& call);
Reply update_user(ApiContext& context, const Call& call);
Reply delete_user(ApiContext& context, const Call& call);

} // namespace satzwerk::server
