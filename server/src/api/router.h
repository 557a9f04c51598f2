#pragma once

#include "api/api_context.h"
#include "http/http_types.h"

#include <optional>

namespace satzwerk::server
{

// Answers one request: CORS preflight, routing to the handler, JSON errors
// with German texts for every failure, one log line per request.
HttpResponse route_request(ApiContext& context, const HttpRequest& request);

// On the connection's own thread, never waiting for the database: the answer
// when it can be given from memory alone (an unchanged poll, say), else
// nothing and the request goes to the database pool as usual.
std::optional<HttpResponse> answer_from_memory(ApiContext& context, const HttpRequest& request);

// On the database pool, before a request that hashes a password may wait
// for a hashing thread: the refusals that cost no hash (an unreadable body,
// a throttled name, a missing session) are answered here.
HashingAdmission check_before_hashing(ApiContext& context, const HttpRequest& request);

// True when some route takes this method and path (anything else is
// answered without the database).
bool route_exists(const std::string& method, const std::string& path);

// The answer for a request the HTTP layer refused or could not answer:
// 400, 413, 500 or 503.
HttpResponse refused_request_response(Refusal refusal, const std::string& client_address);

// The network a client address belongs to (IPv4 /24, IPv6 /64), so that one
// network's many addresses count as one client where places are shared.
std::string client_network(const std::string& address);

} // namespace satzwerk::server
