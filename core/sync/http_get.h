#pragma once

#include "core/library/text_feed.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace satzwerk
{

// One GET request of the library call.
struct HttpRequest {
    std::string url;
    std::string bearer_token;
    std::chrono::milliseconds time_limit{0}; // from the start of the request to the end of the body
    std::size_t expected_size = 0;           // a guess at the body's size, so it is not copied as it grows
    TextFeed* body_feed = nullptr;           // when set, a 200 answer's body goes there as it arrives
    // A body beyond this many bytes (after decoding) is cut off and counts as
    // incomplete, like any unreadable answer ("offline"). A library of 5,000
    // snippets is about 8 MB; this is room for some 40,000, and keeps a broken
    // or hostile server (a small compressed answer that unpacks to gigabytes,
    // a million snippets) from filling memory and stalling the window.
    std::size_t body_limit = 64 * 1024 * 1024;
};

struct HttpResult {
    enum class Kind {
        NoClient, // the client could not be created; nothing was sent
        NoAnswer, // bad address or header, no connection, TLS failure, time limit
        Answer,   // a status line arrived
    };
    Kind kind = Kind::NoAnswer;
    long status = 0;
    bool body_complete = false; // status 200 only: the whole body arrived
    std::string body;           // status 200 only, and empty when the request named a feed; other bodies are not read
};

// The HTTP client as the synchronisation loop uses it. A fresh connection
// per call; nothing is kept between calls.
using HttpGet = std::function<HttpResult(const HttpRequest&)>;

// This build's client: libcurl on Linux, WinHTTP on Windows, each with the
// system's defaults for TLS and proxies; redirects are not followed. Only
// addresses with an explicit http or https scheme are asked, and plain http
// only on this machine (the token would travel in clear); any other address
// gives NoAnswer without a request.
HttpResult system_http_get(const HttpRequest& request);

// The client's one-time global set-up (on Linux, loading libcurl); called
// on the thread that makes the requests, before the first one.
void prepare_http_client();

} // namespace satzwerk
