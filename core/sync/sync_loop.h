#pragma once

#include "core/sync/http_get.h"

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

namespace satzwerk
{

struct App;

struct SyncOptions {
    std::chrono::milliseconds wait = std::chrono::seconds(60);          // after the end of each pass
    std::chrono::milliseconds request_limit = std::chrono::seconds(20); // one whole request
    HttpGet http = system_http_get;
    // Tests only: when set, the loop returns after the pass or wait during
    // which it became true (raise the wake-up to cut the wait short).
    const std::atomic<bool>* stop = nullptr;
};

// The library call's address: plain concatenation, the version not escaped.
std::string library_address(std::string_view server, std::string_view version);

// The sync status word of a finished request ("ok", "auth", "password",
// "offline"); "ok" only once the body has been read as a library answer.
std::string status_word(const HttpResult& result);

// Fetches the library once and applies the outcome to the shared state.
void sync_pass(App& app, const SyncOptions& options);

// Stores the status word; when it changed, announces it and has the tray
// menu rebuilt.
void set_sync_status(App& app, const std::string& word);

// A pass at once, then one after each wait of `options.wait` or wake-up.
// Never returns unless `options.stop` says so.
void sync_loop(App& app, const SyncOptions& options);

// Runs sync_loop with the default options on a detached thread.
void start_sync_loop(App& app);

} // namespace satzwerk
