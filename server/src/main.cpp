// satzwerk-server: the snippet server behind the Satzwerk clients.
#include "api/request_plan.h"
#include "api/router.h"
#include "backup_command.h"
#include "bootstrap.h"
#include "domain/library_views.h"
#include "domain/login_throttle.h"
#include "http/http_server.h"
#include "log.h"
#include "migrate_command.h"
#include "options.h"
#include "security/crypto.h"
#include "store/postgresql/pg_db.h"
#include "store/postgresql/pg_store.h"
#include "store/sqlite/sqlite_store.h"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <sys/stat.h>

using namespace satzwerk::server;

namespace
{

// Reads the password once and wipes it from the environment, so that
// /proc/<pid>/environ and anything started later never show it.
std::optional<std::string> take_admin_password_from_environment()
{
    // The `=` belongs to the name, so a variable whose name merely begins the same way does not
    // match, and `name.size()` is the offset of the value.
    constexpr std::string_view name = "SATZWERK_ADMIN_PASSWORD=";
    std::optional<std::string> password;
    // `kept` trails `entry` and closes the gaps in place: of A, the password and B, A stays at 0,
    // B moves to 1 and the null goes to 2.
    char** kept = environ;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with(name)) {
            *kept++ = *entry;
            continue;
        }
        // An empty value counts as not set. Should the variable occur twice, the last value that
        // is not empty wins, and both entries are wiped.
        if ((*entry)[name.size()] != '\0') {
            password = std::string(*entry + name.size());
        }
        // Wipes the entry's own bytes, after the copy above was taken: dropping the pointer alone
        // would leave the text in the process's memory.
        sodium_memzero(*entry, std::strlen(*entry));
    }
    *kept = nullptr;
    return password;
}

// Picks the back end by the form of `options.db`. With `db_pool` at 0, 4 threads and 2 hash
// threads give 4 + 2 + 1 = 7 connections.
std::unique_ptr<Store> open_store(const ServerOptions& options)
{
    const std::size_t pool = options.db_pool ? options.db_pool : options.threads + options.hash_threads + 1;
    if (is_postgresql_url(options.db)) {
        return std::make_unique<PgStore>(options.db, pool);
    }
    return std::make_unique<SqliteStore>(options.db, pool);
}

// Builds everything that lives as long as the server and runs it. The order of the locals matters:
// they are destroyed in reverse, so the server goes first, then the context its handlers refer to,
// then the subscription, then the session cache. The store belongs to the caller and outlives them
// all.
int serve(const ServerOptions& options, Store& store, const std::optional<std::string>& admin_password)
{
    const std::string admin = options.admin.empty() ? "admin" : options.admin;
    // Done before the port is opened; a failure here ends the program with exit code 1.
    if (!create_first_admin(store, admin, admin_password)) {
        return 1;
    }
    SessionCache sessions;
    // Another server on the same database ended sessions or changed accounts,
    // or the database was away and changes may have gone unheard. The change
    // counters catch this as well at the next request; letting go at once
    // also frees the memory.
    const auto watching = store.watch_changes([&sessions](StoreChange change) {
        // Changes to the library or to access rights leave the cached sessions in place.
        if (change == StoreChange::sessions || change == StoreChange::accounts || change == StoreChange::everything) {
            sessions.clear();
        }
    });
    LibraryViews views(store);
    ThrottlePolicy policy;
    policy.pair_limit = options.max_failed_logins;
    policy.name_limit = options.max_failed_logins;
    // Widened before multiplying, so that a large option cannot overflow an int; the default of 10
    // gives 50.
    policy.address_limit = std::int64_t{options.max_failed_logins} * 5;
    LoginThrottle throttle(store, policy);
    // Holds the session lifetime in seconds, also widened first: 30 days become 2,592,000. The
    // history length stays in days.
    ApiContext context{store,
                       sessions,
                       views,
                       throttle,
                       {static_cast<std::int64_t>(options.session_days) * 24 * 3600, options.history_days}};

    HttpServerSettings http;
    http.host = options.host;
    http.port = options.port;
    http.max_body = options.max_body;
    http.max_anonymous_body = options.max_anonymous_body;
    http.body_memory = options.max_body_memory;
    http.max_connections = options.max_connections;
    http.threads = options.threads;
    // `options.threads` sets both the connection threads and the store threads; open_store()
    // counts it once, next to the hash threads.
    http.store_threads = options.threads;
    http.slow_threads = options.hash_threads;
    http.slow_queue = options.hash_queue;
    http.tls_cert = options.tls_cert;
    http.tls_key = options.tls_key;
    http.trust_proxy = options.trust_proxy;
    // The handlers capture `context` by reference, so it must not be moved below this line or into
    // a narrower scope.
    HttpServer server(http, {[&context](const HttpRequest& request) { return route_request(context, request); },
                             refused_request_response, plan_request,
                             [&context](const HttpRequest& head) { return may_send_large_body(context, head); },
                             [&context](const HttpRequest& request) { return check_before_hashing(context, request); },
                             [&context](const HttpRequest& request) { return answer_from_memory(context, request); }});
    // An IPv6 host contains colons and needs brackets to set it apart from the port: `::1` with
    // 8750 becomes `[::1]:8750`.
    const std::string address =
        (options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host) + ":" +
        std::to_string(server.port());
    // The fields are string views into temporaries, which live until this statement ends; they
    // cannot be gathered in a variable beforehand without keeping the strings too.
    log_line("info", "listening",
             {{"address", address},
              {"tls", options.tls_cert.empty() ? "0" : "1"},
              {"db", redacted_url(options.db)},
              {"max_connections", std::to_string(server.connection_limit())}});
    server.run();
    return 0;
}

} // namespace

// Runs one of four jobs: backup, migration, password reset or serving. They are tested in that
// order, so the first one set wins. Failures caught below are logged and give exit code 1.
int main(int argc, char** argv)
{
    // Comes first, so that the password is wiped even when the options end the program, and while
    // no other thread of ours could be reading `environ`.
    const auto admin_password = take_admin_password_from_environment();
    ServerOptions options;
    if (const auto exit_code = parse_options(argc, argv, options)) {
        return *exit_code;
    }
    // The database, its WAL and anything else we create are for our eyes only.
    ::umask(077);
    if (options.backup_to) {
        if (is_postgresql_url(options.db)) {
            std::fprintf(stderr, "backup: Eine PostgreSQL-Datenbank wird mit pg_dump gesichert, zum Beispiel "
                                 "pg_dump --format=custom --file=satzwerk.dump DATENBANK. / A PostgreSQL database is "
                                 "backed up with pg_dump (see docs/server.md).\n");
            return 2;
        }
        return backup_command(options.db, *options.backup_to);
    }
    if (options.migrate_from) {
        return migrate_command(*options.migrate_from, options.db);
    }
    // Has to precede both paths below, since each of them takes the admin password and the
    // functions in crypto.h need this call first.
    if (!init_crypto()) {
        log_line("error", "startup", {{"detail", "libsodium could not be initialised"}});
        return 1;
    }
    // With `max_connections` at 0 the server goes by the open-file limit, so the limit is raised
    // before the server is made.
    raise_open_file_limit();
    try {
        const auto store = open_store(options);
        if (options.reset_password_for) {
            return reset_password(*store, *options.reset_password_for, admin_password);
        }
        return serve(options, *store, admin_password);
    } catch (const StoreUnavailable& error) {
        // Handlers are tried from top to bottom, so this more specific one must stay above the one
        // for std::exception.
        log_line("error", "database_unreachable",
                 {{"db", redacted_url(options.db)},
                  {"message", "Die Datenbank ist nicht erreichbar. / The database cannot be reached."},
                  {"detail", error.what()}});
        return 1;
    } catch (const std::exception& error) {
        log_line("error", "startup", {{"detail", error.what()}});
        return 1;
    }
}
