#pragma once

#include "http/http_types.h"

#include <cstddef>
#include <memory>
#include <string>

namespace satzwerk::server
{

struct HttpServerSettings {
    std::string host = "127.0.0.1";
    unsigned short port = 8750;
    // Only an administrator's library save may send this much.
    std::size_t max_body = 32 * 1024 * 1024;
    // Everybody else's bodies, and every body before its sender is known.
    std::size_t max_anonymous_body = 64 * 1024;
    // All request bodies being read at once, together.
    std::size_t body_memory = 256 * 1024 * 1024;
    // 0: as many as the open-file limit leaves room for.
    std::size_t max_connections = 0;
    std::size_t threads = 4;
    std::size_t store_threads = 4; // database calls
    std::size_t slow_threads = 2;  // password hashing
    std::size_t slow_queue = 16;   // waiting beyond that get 503
    std::string tls_cert;          // both empty: plain HTTP
    std::string tls_key;
    bool trust_proxy = false; // take the client address from X-Forwarded-For
};

struct HttpCallbacks {
    HttpHandler handler;
    HttpErrorHandler error_handler;
    RequestPlanner planner;          // empty: every request small and answered at once
    LargeBodyCheck large_body_check; // empty: nobody sends large bodies
    HashingCheck hashing_check;      // empty: every request of the hashing lane waits as a stranger
    MemoryAnswer memory_answer;      // empty: every request of the store lane goes to the database pool
};

// An HTTP/1.1 server (optionally over TLS) that hands every complete request
// to one handler. The threads that accept and read connections never wait
// for the database or a password hash: such requests run on pools of their
// own with bounded queues. No request can end the process: unreadable ones
// get 400, bodies over their limit 413, a failing handler 500, and requests
// beyond the server's capacity 503 (all answered by the error handler).
class HttpServer
{
public:
    HttpServer(const HttpServerSettings& settings, HttpCallbacks callbacks);
    ~HttpServer();

    // The port actually bound (useful with port 0).
    unsigned short port() const;
    // The connections served at once (from the settings and the open-file limit).
    std::size_t connection_limit() const;
    // Serves until SIGINT or SIGTERM; a request still running a few seconds
    // after the signal does not keep the process alive.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Raises the soft limit of open files to the hard limit; returns the soft limit then in force.
std::size_t raise_open_file_limit();

} // namespace satzwerk::server
