#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace satzwerk::server
{

struct ServerOptions {
    std::string listen = "127.0.0.1:8750";
    std::string host;
    unsigned short port = 0;
    std::string db = "satzwerk.db"; // a SQLite file, or postgresql://… for a shared database
    std::size_t db_pool = 0;        // 0: one connection per thread that may use one, and a spare
    std::string tls_cert;
    std::string tls_key;
    std::string admin; // empty: "admin" on first start
    int session_days = 30;
    int history_days = 365;
    std::size_t max_body = 32 * 1024 * 1024;
    std::size_t max_anonymous_body = 64 * 1024;
    std::size_t max_body_memory = 256 * 1024 * 1024;
    std::size_t max_connections = 0; // 0: as the open-file limit allows
    std::size_t hash_threads = 2;
    std::size_t hash_queue = 16;
    std::size_t threads = 0;
    int max_failed_logins = 10;
    bool trust_proxy = false;
    // The recovery subcommand: reset this account's password and stop.
    std::optional<std::string> reset_password_for;
    // The backup subcommand: copy the database to this file and stop.
    std::optional<std::string> backup_to;
    // The migration subcommand: copy this SQLite database into the (empty)
    // PostgreSQL database named by --db and stop.
    std::optional<std::string> migrate_from;
};

// Parses flags and SATZWERK_* environment variables. Returns an exit code
// when the program should stop (--help, bad input), else nothing.
std::optional<int> parse_options(int argc, char** argv, ServerOptions& options);

// "HOST:PORT" or "[v6]:PORT"; false when malformed.
bool split_listen_address(const std::string& listen, std::string& host, unsigned short& port);

} // namespace satzwerk::server
