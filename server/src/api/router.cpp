/*
 * Takes a request to its handler and turns the outcome into a response. A table gives method,
 * path, access and handler for each route; dispatch finds the row, decodes the id, admits the
 * caller and then runs the handler. Failures travel as exceptions up to guarded, which maps them
 * to a status and a JSON error. Two side paths run ahead of this: one tries to answer from memory,
 * the other checks a request before it queues for hashing. Both give way to the normal path when
 * they have no answer.
 */
#include "api/router.h"

#include "api/api_error.h"
#include "api/handlers.h"
#include "api/url_query.h"
#include "domain/rule_violation.h"
#include "log.h"
#include "store/store.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <vector>

namespace satzwerk::server
{

namespace
{

using Handler = Reply (*)(ApiContext&, const Call&);

struct Route {
    const char* method;
    const char* path; // a path ending in '/' takes one more segment, the id
    Access access;
    Handler handler;
};

// A path with and without the final slash makes two separate routes: the first names a collection,
// the second one item in it. No path fits both forms, so the order of the rows does not decide
// between them.
constexpr Route routes[] = {
    {"GET", "/api/library", Access::member, get_library},
    {"POST", "/api/login", Access::open, login},
    {"GET", "/api/me", Access::signed_in, get_me},
    {"POST", "/api/me/password", Access::signed_in, change_own_password},
    {"POST", "/api/logout", Access::open, logout},
    {"GET", "/api/admin/overview", Access::admin, get_overview},
    {"PUT", "/api/admin/library", Access::admin, put_library},
    {"POST", "/api/admin/departments", Access::admin, create_department},
    {"PATCH", "/api/admin/departments/", Access::admin, update_department},
    {"DELETE", "/api/admin/departments/", Access::admin, delete_department},
    {"POST", "/api/admin/users", Access::admin, create_user},
    {"PATCH", "/api/admin/users/", Access::admin, update_user},
    {"DELETE", "/api/admin/users/", Access::admin, delete_user},
    {"GET", "/api/admin/history", Access::admin, get_history},
    {"GET", "/api/admin/history/", Access::admin, get_history_state},
    {"GET", "/api/admin/history-diff", Access::admin, get_history_diff},
    {"GET", "/api/admin/audit", Access::admin, get_audit_log},
};

// Routes that a poll calls over and over: answered on the connection's own
// thread when everything they need is in memory, else as usual.
using MemoryHandler = std::optional<Reply> (*)(ApiContext&, const Call&);

// The path is compared whole, so a row here cannot take an id. Its access should agree with the
// row in routes, because a request that finds no answer in memory is admitted again there.
struct MemoryRoute {
    const char* method;
    const char* path;
    Access access;
    MemoryHandler handler;
};

constexpr MemoryRoute memory_routes[] = {
    {"GET", "/api/library", Access::member, get_library_from_memory},
};

// The pattern "/api/admin/users/" takes "/api/admin/users/7", but not the bare prefix, whose id
// would be empty, nor "/api/admin/users/7/x" with its further slash. The test runs before
// percent-decoding, so an encoded slash inside an id does not split it.
bool matches(const Route& route, const std::string& path)
{
    const std::string_view pattern = route.path;
    if (!pattern.ends_with('/')) {
        return path == pattern;
    }
    return path.size() > pattern.size() && path.starts_with(pattern) &&
           path.find('/', pattern.size()) == std::string::npos;
}

const char* const busy_message = "Der Server ist gerade ausgelastet. Bitte gleich noch einmal versuchen.";

// Invalid UTF-8 is replaced rather than thrown on: guarded calls this inside its catch clauses,
// and an exception from there would escape it.
std::string error_body(const std::string& message)
{
    return nlohmann::ordered_json{{"error", message}}.dump(-1, ' ', false,
                                                           nlohmann::ordered_json::error_handler_t::replace);
}

// Bearer tokens, no cookies: any origin may call, none gets ambient credentials.
constexpr std::string_view common_header_lines =
    "Content-Type: application/json; charset=utf-8\r\n"
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Headers: Authorization, Content-Type\r\n"
    "Access-Control-Allow-Methods: GET, POST, PUT, PATCH, DELETE, OPTIONS\r\n"
    "Access-Control-Max-Age: 600\r\n";

// With a null result, path_known tells the two failures apart: true when a row has the path under
// another method (405), false when none has it (404). The search continues past a wrong method
// because rows share paths, as PATCH and DELETE do for users.
const Route* find_route(const std::string& method, const std::string& path, bool& path_known)
{
    path_known = false;
    for (const auto& route : routes) {
        if (!matches(route, path)) {
            continue;
        }
        path_known = true;
        if (method == route.method) {
            return &route;
        }
    }
    return nullptr;
}

Reply dispatch(ApiContext& context, const HttpRequest& request)
{
    bool path_known = false;
    if (const Route* found = find_route(request.method, request.path, path_known)) {
        const Route& route = *found;
        Call call{request, std::nullopt, {}};
        const std::string_view pattern = route.path;
        // A broken escape in the id answers 404 before the caller is looked up. For a route
        // without an id the field stays empty.
        if (pattern.ends_with('/') && !percent_decode(std::string_view(request.path).substr(pattern.size()), call.id)) {
            throw ApiError(404, "Nicht gefunden.");
        }
        call.caller = admit(context, request, route.access);
        return route.handler(context, call);
    }
    if (path_known) {
        throw ApiError(405, "Diese Methode ist hier nicht erlaubt.");
    }
    throw ApiError(404, "Nicht gefunden.");
}

const char* const database_message = "Die Datenbank ist gerade nicht erreichbar. Bitte gleich noch einmal versuchen.";

// Runs `work`; a failure becomes the answer in `response` (status and body).
template <class Work> bool guarded(const HttpRequest& request, HttpResponse& response, Work&& work)
{
    // The first clause that fits wins, so the general std::exception stays last. The texts of
    // ApiError and RuleViolation go to the client as they are; the other failures send a fixed
    // text and leave the detail in the log.
    try {
        work();
        return true;
    } catch (const ApiError& error) {
        response.status = error.status;
        response.body = error_body(error.what());
    } catch (const RuleViolation& error) {
        response.status = 400;
        response.body = error_body(error.what());
    } catch (const StoreUnavailable& error) {
        response.status = 503;
        response.body = error_body(database_message);
        log_line("error", "database_unreachable", {{"path", request.path}, {"detail", error.what()}});
    } catch (const StoreError& error) {
        // A busy store is a passing state and gives 503 with the request to try again; any other
        // store error is a 500.
        response.status = error.busy ? 503 : 500;
        response.body = error_body(error.busy ? busy_message : "Interner Serverfehler.");
        log_line("error", "database", {{"path", request.path}, {"detail", error.what()}});
    } catch (const std::exception& error) {
        response.status = 500;
        response.body = error_body("Interner Serverfehler.");
        log_line("error", "internal", {{"path", request.path}, {"detail", error.what()}});
    }
    return false;
}

// Common header lines and the request's log line.
void complete(const HttpRequest& request, HttpResponse& response, std::chrono::steady_clock::time_point started)
{
    // Set for successes and errors alike, so that a browser page on another origin can read the
    // error texts too.
    response.header_lines = common_header_lines;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    // Milliseconds with two decimals, without the cost of printf.
    const auto hundredths = (micros + 5) / 10;
    char duration[32];
    // For 1234 microseconds, hundredths is (1234 + 5) / 10 = 123; to_chars writes 1, then come the
    // point, 12 % 10 = 2 and 123 % 10 = 3, giving "1.23". The four bytes held back from to_chars
    // are for the point, the two digits and the terminator.
    char* end = std::to_chars(duration, duration + sizeof duration - 4, hundredths / 100).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + hundredths / 10 % 10);
    *end++ = static_cast<char>('0' + hundredths % 10);
    *end = '\0';
    log_request_line({{"method", request.method},
                      {"path", request.path},
                      {"status", std::to_string(response.status)},
                      {"ms", duration},
                      {"client", request.client_address}});
}

// True: the request may wait in the first lane (a signed-in caller, or a
// sign-in from where this account has signed in before).
bool check_hashing_route(ApiContext& context, const HttpRequest& request)
{
    // A sign-in has no session to admit yet, so it gets a check of its own.
    if (request.method == "POST" && request.path == "/api/login") {
        return check_login_before_hashing(context, request);
    }
    bool path_known = false;
    const Route* route = find_route(request.method, request.path, path_known);
    if (!route) {
        return false; // the handler answers 404 or 405
    }
    // Admission is reduced to yes or no here; dispatch admits the request anew when it runs. A
    // refusal leaves as an exception, which check_before_hashing turns into the answer.
    return admit(context, request, route->access).has_value();
}

} // namespace

Reply json_reply(const nlohmann::ordered_json& value, int status)
{
    return {status, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
}

Reply ok_reply()
{
    return {200, R"({"ok":true})"};
}

HttpResponse route_request(ApiContext& context, const HttpRequest& request)
{
    const auto started = std::chrono::steady_clock::now();
    HttpResponse response;
    // A preflight gets an empty 204 for any path, without routing or admission; the header lines
    // added by complete carry the actual reply.
    if (request.method == "OPTIONS") {
        response.status = 204;
    } else {
        // The response is filled after dispatch has returned, so a handler that throws leaves
        // nothing half set before guarded writes the error.
        guarded(request, response, [&] {
            Reply reply = dispatch(context, request);
            response.status = reply.status;
            response.body = std::move(reply.body);
            response.shared_body = std::move(reply.shared_body);
            response.file_body = std::move(reply.file_body);
            response.headers = std::move(reply.headers);
        });
    }
    complete(request, response, started);
    return response;
}

std::optional<HttpResponse> answer_from_memory(ApiContext& context, const HttpRequest& request)
{
    const auto route = std::find_if(std::begin(memory_routes), std::end(memory_routes), [&](const MemoryRoute& r) {
        return request.method == r.method && request.path == r.path;
    });
    if (route == std::end(memory_routes)) {
        return std::nullopt;
    }
    const auto started = std::chrono::steady_clock::now();
    // Each early return leaves the request to the normal path and logs nothing, so its line is
    // written once, by the path that answers it.
    const auto counters = context.store.known_change_counters();
    if (!counters) {
        return std::nullopt;
    }
    // A caller who cannot be admitted from memory is not refused here: route_request repeats the
    // admission in full and gives the error if there is one.
    Call call{request, admit_from_memory(context, request, route->access, *counters), {}};
    if (!call.caller) {
        return std::nullopt;
    }
    auto reply = route->handler(context, call);
    if (!reply) {
        return std::nullopt;
    }
    HttpResponse response;
    response.status = reply->status;
    response.body = std::move(reply->body);
    response.shared_body = std::move(reply->shared_body);
    response.file_body = std::move(reply->file_body);
    response.headers = std::move(reply->headers);
    complete(request, response, started);
    return response;
}

HashingAdmission check_before_hashing(ApiContext& context, const HttpRequest& request)
{
    const auto started = std::chrono::steady_clock::now();
    HashingAdmission admission;
    admission.group = client_network(request.client_address);
    HttpResponse response;
    // The answer is set when the check failed, and then the request is finished. One that passes
    // is not completed here, since route_request writes its log line later.
    if (!guarded(request, response, [&] { admission.first = check_hashing_route(context, request); })) {
        complete(request, response, started);
        admission.answer = std::move(response);
    }
    return admission;
}

bool route_exists(const std::string& method, const std::string& path)
{
    bool path_known = false;
    // A known path under the wrong method counts as no route too, so path_known is ignored.
    return find_route(method, path, path_known) != nullptr;
}

std::string client_network(const std::string& address)
{
    boost::system::error_code ec;
    const auto parsed = boost::asio::ip::make_address(address, ec);
    // A text that does not parse as an address forms a network of its own, so the caller gets a
    // usable key in any case.
    if (ec) {
        return address;
    }
    if (parsed.is_v4()) {
        auto bytes = parsed.to_v4().to_bytes();
        // Three of four bytes remain, 3 * 8 = 24 bits, so addresses that differ in the last byte
        // give the same text.
        bytes[3] = 0;
        return boost::asio::ip::address_v4(bytes).to_string() + "/24";
    }
    auto bytes = parsed.to_v6().to_bytes();
    // The first 8 of 16 bytes remain, 8 * 8 = 64 bits.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

HttpResponse refused_request_response(Refusal refusal, const std::string& client_address)
{
    HttpResponse response;
    // The starting values are those of the busy case, which therefore changes nothing below;
    // database_late keeps the 503 and swaps the text.
    int status = 503;
    const char* message = busy_message;
    switch (refusal) {
    case Refusal::unreadable:
        status = 400;
        message = "Die Anfrage ist nicht lesbar.";
        break;
    case Refusal::too_large:
        status = 413;
        message = "Die Anfrage ist zu groß.";
        break;
    case Refusal::failed:
        status = 500;
        message = "Interner Serverfehler.";
        break;
    case Refusal::busy:
        break;
    case Refusal::database_late:
        message = database_message;
        break;
    }
    response.status = status;
    response.body = error_body(message);
    // There is no HttpRequest to pass to complete here, so the header lines and the log entry are
    // set by hand.
    response.header_lines = common_header_lines;
    // The 503 cases may pass within moments, so the client is told to wait one second; repeating
    // the others would not be invited.
    if (status == 503) {
        response.headers.emplace_back("Retry-After", "1");
    }
    log_line("info", "request_refused", {{"status", std::to_string(status)}, {"client", client_address}});
    return response;
}

} // namespace satzwerk::server
