#pragma once

#include "api/api_context.h"
#include "http/http_types.h"

namespace satzwerk::server
{

// Answers one request: CORS preflight, routing to the handler, JSON errors
// with German texts for every failure, one log line per request.
HttpResponse route_request(ApiContext& context, const HttpRequest& request);

// The answer for a request the HTTP layer refused or could not answer:
// 400, 413, 500 or 503.
HttpResponse refused_request_response(int status, const std::string& client_address);

} // namespace satzwerk::server
