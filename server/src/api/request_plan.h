#pragma once

#include "api/api_context.h"

namespace satzwerk::server
{

// Decides from a request's head alone, without the database, where it is
// answered and how large a body its route takes: requests no route takes
// (and preflights) at once, requests that hash a password on the hashing
// pool, everything else on the database pool.
RequestPlan plan_request(const HttpRequest& head);

// Whether the caller behind this head may send an administrator's large
// body (a library save, or a department's shares): an active administrator
// with an own password. Asks the database.
bool may_send_large_body(ApiContext& context, const HttpRequest& head);

} // namespace satzwerk::server
