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
    std::size_t max_body = 0;
    std::size_t threads = 4;
    std::string tls_cert; // both empty: plain HTTP
    std::string tls_key;
    bool trust_proxy = false; // take the client address from X-Forwarded-For
};

// An HTTP/1.1 server (optionally over TLS) that hands every complete request
// to one handler. Requests whose body exceeds max_body get 413, unreadable
// requests 400, both answered by the handler for errors.
class HttpServer
{
public:
    HttpServer(const HttpServerSettings& settings, HttpHandler handler, HttpErrorHandler error_handler);
    ~HttpServer();

    // The port actually bound (useful with port 0).
    unsigned short port() const;
    // Serves until SIGINT or SIGTERM.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace satzwerk::server
