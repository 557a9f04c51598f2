// satzwerk-server: the snippet server behind the Satzwerk clients.
#include "api/router.h"
#include "backup_command.h"
#include "bootstrap.h"
#include "domain/library_views.h"
#include "domain/login_throttle.h"
#include "http/http_server.h"
#include "log.h"
#include "options.h"
#include "security/crypto.h"
#include "store/sqlite_store.h"

#include <cstdlib>
#include <exception>
#include <sys/stat.h>

using namespace satzwerk::server;

namespace
{

std::optional<std::string> admin_password_from_environment()
{
    const char* value = std::getenv("SATZWERK_ADMIN_PASSWORD");
    if (!value || !*value) {
        return std::nullopt;
    }
    return std::string(value);
}

int serve(const ServerOptions& options, Store& store)
{
    const std::string admin = options.admin.empty() ? "admin" : options.admin;
    if (!create_first_admin(store, admin, admin_password_from_environment())) {
        return 1;
    }
    LibraryViews views(store);
    ThrottlePolicy policy;
    policy.pair_limit = options.max_failed_logins;
    policy.name_limit = options.max_failed_logins;
    policy.address_limit = std::int64_t{options.max_failed_logins} * 5;
    LoginThrottle throttle(store, policy);
    ApiContext context{store, views, throttle, {static_cast<std::int64_t>(options.session_days) * 24 * 3600}};

    HttpServerSettings http;
    http.host = options.host;
    http.port = options.port;
    http.max_body = options.max_body;
    http.threads = options.threads;
    http.tls_cert = options.tls_cert;
    http.tls_key = options.tls_key;
    http.trust_proxy = options.trust_proxy;
    HttpServer server(
        http, [&context](const HttpRequest& request) { return route_request(context, request); },
        refused_request_response);
    const std::string address =
        (options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host) + ":" +
        std::to_string(server.port());
    log_line("info", "listening",
             {{"address", address}, {"tls", options.tls_cert.empty() ? "0" : "1"}, {"db", options.db}});
    server.run();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ServerOptions options;
    if (const auto exit_code = parse_options(argc, argv, options)) {
        return *exit_code;
    }
    // The database, its WAL and anything else we create are for our eyes only.
    ::umask(077);
    if (options.backup_to) {
        return backup_command(options.db, *options.backup_to);
    }
    if (!init_crypto()) {
        log_line("error", "startup", {{"detail", "libsodium could not be initialised"}});
        return 1;
    }
    try {
        SqliteStore store(options.db, options.threads + 1);
        if (options.reset_password_for) {
            return reset_password(store, *options.reset_password_for, admin_password_from_environment());
        }
        return serve(options, store);
    } catch (const std::exception& error) {
        log_line("error", "startup", {{"detail", error.what()}});
        return 1;
    }
}
