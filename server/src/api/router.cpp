#include "api/router.h"

#include "api/api_error.h"
#include "api/handlers.h"
#include "api/url_query.h"
#include "log.h"
#include "store/sqlite_db.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace satzwerk::server
{

namespace
{

using Handler = Reply (*)(ApiContext&, const HttpRequest&);
using IdHandler = Reply (*)(ApiContext&, const HttpRequest&, const std::string&);

struct Route {
    const char* method;
    const char* path;
    Handler handler;
};

struct IdRoute {
    const char* method;
    const char* prefix; // path up to and including the last '/'
    IdHandler handler;
};

constexpr Route routes[] = {
    {"GET", "/api/library", get_library},
    {"POST", "/api/login", login},
    {"GET", "/api/me", get_me},
    {"POST", "/api/me/password", change_own_password},
    {"POST", "/api/logout", logout},
    {"GET", "/api/admin/overview", get_overview},
    {"PUT", "/api/admin/library", put_library},
    {"POST", "/api/admin/departments", create_department},
    {"POST", "/api/admin/users", create_user},
};

constexpr IdRoute id_routes[] = {
    {"PATCH", "/api/admin/departments/", update_department},
    {"DELETE", "/api/admin/departments/", delete_department},
    {"PATCH", "/api/admin/users/", update_user},
    {"DELETE", "/api/admin/users/", delete_user},
};

std::string error_body(const std::string& message)
{
    return nlohmann::ordered_json{{"error", message}}.dump(-1, ' ', false,
                                                           nlohmann::ordered_json::error_handler_t::replace);
}

void add_common_headers(HttpResponse& response)
{
    response.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // Bearer tokens, no cookies: any origin may call, none gets ambient credentials.
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    response.headers.emplace_back("Access-Control-Max-Age", "600");
}

Reply dispatch(ApiContext& context, const HttpRequest& request)
{
    bool path_known = false;
    for (const auto& route : routes) {
        if (request.path == route.path) {
            path_known = true;
            if (request.method == route.method) {
                return route.handler(context, request);
            }
        }
    }
    for (const auto& route : id_routes) {
        const std::string_view prefix = route.prefix;
        if (request.path.size() > prefix.size() && request.path.starts_with(prefix) &&
            request.path.find('/', prefix.size()) == std::string::npos) {
            path_known = true;
            if (request.method == route.method) {
                std::string id;
                if (!percent_decode(std::string_view(request.path).substr(prefix.size()), id)) {
                    throw ApiError(404, "Nicht gefunden.");
                }
                return route.handler(context, request, id);
            }
        }
    }
    if (path_known) {
        throw ApiError(405, "Diese Methode ist hier nicht erlaubt.");
    }
    throw ApiError(404, "Nicht gefunden.");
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
    if (request.method == "OPTIONS") {
        response.status = 204;
    } else {
        try {
            Reply reply = dispatch(context, request);
            response.status = reply.status;
            response.body = std::move(reply.body);
        } catch (const ApiError& error) {
            response.status = error.status;
            response.body = error_body(error.what());
        } catch (const SqliteError& error) {
            response.status = error.busy() ? 503 : 500;
            response.body = error_body(error.busy() ? "Der Server ist gerade ausgelastet. Bitte gleich noch einmal "
                                                      "versuchen."
                                                    : "Interner Serverfehler.");
            log_line("error", "database", {{"path", request.path}, {"detail", error.what()}});
        } catch (const std::exception& error) {
            response.status = 500;
            response.body = error_body("Interner Serverfehler.");
            log_line("error", "internal", {{"path", request.path}, {"detail", error.what()}});
        }
    }
    add_common_headers(response);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.2f", static_cast<double>(micros) / 1000.0);
    log_line("info", "request",
             {{"method", request.method},
              {"path", request.path},
              {"status", std::to_string(response.status)},
              {"ms", duration},
              {"client", request.client_address}});
    return response;
}

HttpResponse refused_request_response(int status, const std::string& client_address)
{
    HttpResponse response;
    response.status = status;
    response.body = error_body(status == 413 ? "Die Anfrage ist zu groß." : "Die Anfrage ist nicht lesbar.");
    add_common_headers(response);
    log_line("info", "request_refused", {{"status", std::to_string(status)}, {"client", client_address}});
    return response;
}

} // namespace satzwerk::server
