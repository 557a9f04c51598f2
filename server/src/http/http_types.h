#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    std::string accept_encoding;
    std::string client_address;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    // A body many answers share (a library view): sent from this one buffer, never copied.
    std::shared_ptr<const std::string> shared_body;
    // Header lines every answer of a kind carries, already formatted
    // ("Name: value\r\n" each): a text that lives as long as the process.
    std::string_view header_lines;
    std::vector<std::pair<std::string, std::string>> headers; // besides header_lines
};

// What the server decides from a request's head, before reading its body.
struct RequestPlan {
    bool signed_in = false; // may send up to max_body; others only max_anonymous_body
    bool slow = false;      // runs on the small pool for expensive work (password hashing)
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a request the HTTP layer refused or could not answer: 400
// unreadable, 413 too large, 500 failed, 503 busy.
using HttpErrorHandler = std::function<HttpResponse(int status, const std::string& client_address)>;
// Plans a request from its head (body still empty). large_body: it may send
// more than an anonymous request may, so it is worth checking its session.
using RequestPlanner = std::function<RequestPlan(const HttpRequest& head, bool large_body)>;

} // namespace satzwerk::server
