#pragma once

#include "api/api_context.h"

namespace satzwerk::server
{

// Decides from a request's head what it may send and where it runs: a body
// beyond the anonymous limit only with a valid session (checked only when
// the head announces such a body); requests that hash a password on the
// hashing pool.
RequestPlan plan_request(ApiContext& context, const HttpRequest& head, bool large_body);

} // namespace satzwerk::server
