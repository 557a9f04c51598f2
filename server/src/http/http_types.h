#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace satzwerk::server
{

struct HttpRequest {
    std::string method; // upper case, e.g. "GET"
    std::string path;   // without the query
    std::string query;  // after '?', undecoded
    std::string body;
    std::string authorization;
    std::string client_address;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a request the HTTP layer refused (400 unreadable, 413 too large).
using HttpErrorHandler = std::function<HttpResponse(int status, const std::string& client_address)>;

} // namespace satzwerk::server
