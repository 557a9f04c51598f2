/*
 * Turns flags and environment variables into ServerOptions. CLI11 writes straight into the fields,
 * so an option that is not given keeps the default from the struct. After parsing come the steps
 * that need more than one option: the subcommand's argument is handed over, --db-url replaces
 * --db, the listen address is split into host and port, and combinations that cannot work are
 * refused with exit code 2.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <thread>

namespace satzwerk::server
{

// Splits at the last colon, so the colons of an IPv6 address stay in the host: "[::1]:8750" gives
// "::1" and 8750. When it returns false, host and port may already have been changed and must not
// be used.
bool split_listen_address(const std::string& listen, std::string& host, unsigned short& port)
{
    const auto colon = listen.rfind(':');
    // Refuses a missing colon, an empty host (":80") and an empty port ("localhost:").
    if (colon == std::string::npos || colon == 0 || colon + 1 == listen.size()) {
        return false;
    }
    host = listen.substr(0, colon);
    if (host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const char* first = listen.data() + colon + 1;
    const char* last = listen.data() + listen.size();
    // Read into a wider type than the port's, so that 70000 is seen to be too large instead of
    // wrapping to 4464. Comparing end with last refuses trailing text such as "80x"; from_chars
    // itself takes no sign and no leading blanks.
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value > 65535) {
        return false;
    }
    port = static_cast<unsigned short>(value);
    // Catches "[]:80", whose host is empty only once the brackets are gone.
    return !host.empty();
}

std::optional<int> parse_options(int argc, char** argv, ServerOptions& options)
{
    CLI::App app{"Satzwerk snippet server: accounts, departments, shares and the snippet library over HTTP(S)."};
    app.footer("The first administrator's password is read from the environment variable SATZWERK_ADMIN_PASSWORD\n"
               "(only when the database has no account yet, or by reset-password); it is never a flag.\n"
               "Without it a start password is generated and printed once to stdout.");
    // A flag on the command line wins over its environment variable. capture_default_str puts the
    // current field value into the help text; the options whose 0 stands for a computed default go
    // without it and describe that default in words.
    app.add_option("--listen", options.listen, "Address and port to listen on (HOST:PORT, [V6]:PORT)")
        ->envname("SATZWERK_LISTEN")
        ->capture_default_str();
    auto* db = app.add_option("--db", options.db,
                              "SQLite database file (created when missing), or postgresql://USER@HOST:PORT/NAME "
                              "for a PostgreSQL database that several servers share")
                   ->envname("SATZWERK_DB")
                   ->capture_default_str();
    // Kept apart from options.db, which is never empty by default: only a separate string shows
    // whether a URL was given. Giving both options is a parse error.
    std::string db_url;
    app.add_option("--db-url", db_url, "PostgreSQL connection URL (postgresql://…), instead of --db")
        ->envname("SATZWERK_DB_URL")
        ->excludes(db);
    // The range check applies to given values only. It refuses an explicit 0, so a 0 in the field
    // after parsing means that the option was not set.
    app.add_option("--db-pool", options.db_pool,
                   "Database connections this server opens at most (default: one per thread, and one spare)")
        ->envname("SATZWERK_DB_POOL")
        ->check(CLI::Range(1, 1000));
    app.add_option("--tls-cert", options.tls_cert, "PEM certificate chain; serve HTTPS instead of HTTP")
        ->envname("SATZWERK_TLS_CERT");
    app.add_option("--tls-key", options.tls_key, "PEM private key for --tls-cert")->envname("SATZWERK_TLS_KEY");
    app.add_option("--admin", options.admin,
                   "User name of the first administrator on an empty database (default admin)")
        ->envname("SATZWERK_ADMIN");
    app.add_option("--session-days", options.session_days, "Days of inactivity after which a session ends")
        ->envname("SATZWERK_SESSION_DAYS")
        ->check(CLI::Range(1, 3650))
        ->capture_default_str();
    app.add_option("--history-days", options.history_days,
                   "Days for which every saved library state and the audit log are kept; older states are "
                   "thinned to one per day, older audit entries dropped")
        ->envname("SATZWERK_HISTORY_DAYS")
        ->check(CLI::Range(1, 36500))
        ->capture_default_str();
    app.add_option("--max-body", options.max_body, "Largest library save in bytes (administrators only)")
        ->envname("SATZWERK_MAX_BODY")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30))
        ->capture_default_str();
    app.add_option("--max-anonymous-body", options.max_anonymous_body,
                   "Largest body in bytes of an administration change before the sender is known as an administrator")
        ->envname("SATZWERK_MAX_ANONYMOUS_BODY")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30))
        ->capture_default_str();
    // The bounds are size_t because 1 << 40 does not fit an int. How this value relates to
    // --max-body is checked after parsing, when both are known.
    app.add_option("--max-body-memory", options.max_body_memory,
                   "Bytes all request bodies being received at once may take together; beyond it 503")
        ->envname("SATZWERK_MAX_BODY_MEMORY")
        ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 40))
        ->capture_default_str();
    app.add_option("--max-connections", options.max_connections,
                   "Connections served at once (default: as many as the open-file limit allows)")
        ->envname("SATZWERK_MAX_CONNECTIONS")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 24));
    app.add_option("--hash-threads", options.hash_threads, "Threads that hash passwords (sign-in, password changes)")
        ->envname("SATZWERK_HASH_THREADS")
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    // 0 is a valid choice: a WorkPool with a queue_limit of 0 still accepts as many jobs as it has
    // idle threads.
    app.add_option("--hash-queue", options.hash_queue,
                   "Sign-ins and password changes that may wait for a hashing thread; beyond it 503")
        ->envname("SATZWERK_HASH_QUEUE")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    app.add_option("--threads", options.threads,
                   "Connection threads, and as many database threads (default: twice the cores, at least 4)")
        ->envname("SATZWERK_THREADS")
        ->check(CLI::Range(1, 256));
    app.add_option("--max-failed-logins", options.max_failed_logins,
                   "Failed sign-ins per user name within 15 minutes before further attempts get 429 "
                   "(per client address: five times as many)")
        ->envname("SATZWERK_MAX_FAILED_LOGINS")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_flag("--trust-proxy", options.trust_proxy,
                 "Take the client address from X-Forwarded-For (only behind your own reverse proxy)")
        ->envname("SATZWERK_TRUST_PROXY");

    // CLI11 keeps a reference to this string and fills it during parse, so it has to live until
    // then. The same holds for backup_file and migrate_file.
    std::string reset_name;
    auto* reset = app.add_subcommand("reset-password",
                                     "Give an account a new password and administrator rights (recovery), then exit. "
                                     "The password comes from SATZWERK_ADMIN_PASSWORD or is generated and printed.");
    reset->add_option("name", reset_name, "User name of the account")->required();
    // Lets the general options follow the subcommand too, as in "reset-password NAME --db FILE".
    reset->fallthrough();

    std::string backup_file;
    auto* backup = app.add_subcommand("backup", "Write a consistent copy of the database to FILE (atomically, mode "
                                                "0600) while the server may keep running, then exit. Restore: start "
                                                "a server with --db on the copy.");
    backup->add_option("file", backup_file, "Where to write the copy")->required();
    backup->fallthrough();

    std::string migrate_file;
    auto* migrate = app.add_subcommand("migrate-sqlite",
                                       "Copy a SQLite database (accounts, sessions, departments, shares, the library) "
                                       "into the empty PostgreSQL database given by --db, then exit.");
    migrate->add_option("file", migrate_file, "The SQLite database file")->required();
    migrate->fallthrough();
    // At most one subcommand; with none the program goes on to serve.
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help arrives here as well, as a ParseError with exit code 0. exit prints the help or
        // the error message and returns the code.
        return app.exit(error);
    }
    // The optional is set only if the subcommand was given, because main chooses what to do by
    // whether it holds a value.
    if (reset->parsed()) {
        options.reset_password_for = reset_name;
    }
    if (backup->parsed()) {
        options.backup_to = backup_file;
    }
    if (migrate->parsed()) {
        options.migrate_from = migrate_file;
    }
    // Must precede the check below, which looks at options.db alone.
    if (!db_url.empty()) {
        options.db = db_url;
    }
    // Covers a --db-url with another scheme and a migrate-sqlite without a PostgreSQL target: if
    // --db is left out, options.db is still "satzwerk.db" and the command stops here.
    if ((!db_url.empty() || migrate->parsed()) && !options.db.starts_with("postgresql://") &&
        !options.db.starts_with("postgres://")) {
        std::fprintf(stderr, "%s needs a PostgreSQL URL (postgresql://…)\n",
                     migrate->parsed() ? "migrate-sqlite: --db" : "--db-url");
        return 2;
    }
    if (!split_listen_address(options.listen, options.host, options.port)) {
        std::fprintf(stderr, "--listen: expected HOST:PORT, got \"%s\"\n", options.listen.c_str());
        return 2;
    }
    // True when exactly one of the two is missing; both empty means plain HTTP.
    if (options.tls_cert.empty() != options.tls_key.empty()) {
        std::fprintf(stderr, "--tls-cert and --tls-key must be given together\n");
        return 2;
    }
    // A single save of the permitted size could otherwise never fit into the shared memory. The
    // defaults, 256 MiB and 32 MiB, leave room for eight of the largest; raising only --max-body
    // to 512 MiB is refused.
    if (options.max_body_memory < options.max_body) {
        std::fprintf(stderr, "--max-body-memory must be at least --max-body\n");
        return 2;
    }
    // hardware_concurrency may return 0 when the number of cores is unknown, and the minimum of 4
    // covers that; 8 cores give 16. Later code takes the field as the real thread count.
    if (options.threads == 0) {
        options.threads = std::max<std::size_t>(4, 2 * std::thread::hardware_concurrency());
    }
    return std::nullopt;
}

} // namespace satzwerk::server
