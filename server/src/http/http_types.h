#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace satzwerk::server
{

class MemoryFile;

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
    // The same bytes in a file in memory: a plain connection sends them from
    // it, without copying them into the socket's buffers.
    std::shared_ptr<const MemoryFile> file_body;
    // Header lines every answer of a kind carries, already formatted
    // ("Name: value\r\n" each): a text that lives as long as the process.
    std::string_view header_lines;
    std::vector<std::pair<std::string, std::string>> headers; // besides header_lines
};

// Where a request is answered.
enum class Lane {
    at_once, // on the connection's own thread: needs no database (preflight, unknown paths)
    store,   // on the database pool
    hashing, // checked on the database pool, then run on the small pool for password hashing
};

// How large a body a route takes.
enum class BodySize {
    small,        // a few KiB: sign-in, password changes, calls without a body
    ordinary,     // up to max_anonymous_body; administrators' changes up to a few MiB
    library_save, // up to max_anonymous_body; administrators up to max_body
};

// What the server decides from a request's head alone, before it reads the
// body and without asking the database.
struct RequestPlan {
    Lane lane = Lane::at_once;
    BodySize body = BodySize::small;
};

// Why the HTTP layer answers a request itself.
enum class Refusal {
    unreadable,   // 400
    too_large,    // 413
    failed,       // 500
    busy,         // 503: no place to wait
    database_late // 503: waited too long for the database
};

// A request's check before it may take a place with the hashing threads:
// either an answer (a refusal such as 400, 401 or 429) or the lane and the
// group (client network) it waits in.
struct HashingAdmission {
    std::optional<HttpResponse> answer;
    bool first = false; // ahead of strangers: signed in, or signing in where this account has before
    std::string group;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a request the HTTP layer refused or could not answer.
using HttpErrorHandler = std::function<HttpResponse(Refusal refusal, const std::string& client_address)>;
// Plans a request from its head (body still empty); runs on the connection's thread.
using RequestPlanner = std::function<RequestPlan(const HttpRequest& head)>;
// Whether the caller behind a head may send an administrator's large body
// (runs on the database pool).
using LargeBodyCheck = std::function<bool(const HttpRequest& head)>;
// Runs on the connection's own thread for a request of the store lane: an
// answer from memory alone, or nothing to send it to the database pool. Must
// never wait for the database.
using MemoryAnswer = std::function<std::optional<HttpResponse>(const HttpRequest& request)>;
// Runs on the database pool before a request of the hashing lane takes a place.
using HashingCheck = std::function<HashingAdmission(const HttpRequest& request)>;

} // namespace satzwerk::server
