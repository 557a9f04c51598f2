#include "core/sync/sync_loop.h"

#include "core/base/json_text.h"
#include "core/library/library_json.h"
#include "core/library/library_text.h"
#include "core/state/app.h"
#include "core/state/save.h"
#include "core/state/tray_refresh.h"
#include "core/store/cache_stream.h"

#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace satzwerk
{
namespace
{

struct Request {
    std::string address;
    std::string token;
    std::size_t expected_size;
};

// Settings first, then the library version; one lock after the other.
std::optional<Request> copy_request(App& app)
{
    std::string server;
    std::optional<std::string> token;
    {
        std::lock_guard lock(app.state.settings_lock);
        server = app.state.config.server;
        token = app.state.config.token;
    }
    if (!token)
        return std::nullopt;
    std::string version;
    std::size_t held_size;
    {
        std::lock_guard lock(app.state.library_lock);
        version = app.state.library.version;
        held_size = folders_text_size(app.state.library.folders);
    }
    // A new answer is most likely about the size of the library held now.
    const std::size_t expected_size = held_size + held_size / 4;
    return Request{library_address(server, version), std::move(*token), expected_size};
}

// The cache file is written straight from the new records (unless it was
// written while they were read), then the page gets their compact text,
// written once on this thread and kept for the page's later requests. The
// old library is let go after the lock.
void store_library(App& app, LibraryResponse response, bool cache_stored)
{
    if (!cache_stored)
        save_cache(app, response.version, response.folders);
    auto folders_json = std::make_shared<const std::string>(folders_text(response.folders));
    std::shared_ptr<const std::string> old_text = folders_json;
    {
        std::lock_guard lock(app.state.library_lock);
        app.state.library.version = std::move(response.version);
        std::swap(app.state.library.folders, response.folders);
        std::swap(app.state.library_text, old_text);
    }
    old_text.reset();
    response.folders.clear(); // the old ones
    app.desktop.emit_event("library", *folders_json);
    refresh_tray_menu(app);
}

// Runs the request on a thread of its own while this thread reads the
// answer as it arrives, so a large answer is read by the time its last byte
// is in; the records are made on the thread that keeps them, and handed to
// `cache` (when given) as they are read. Gives the answer and, when it could
// be read on the way, the library it holds.
std::pair<HttpResult, std::optional<LibraryResponse>> fetch_while_reading(const HttpGet& http, HttpRequest request,
                                                                          TextFeed& feed, CacheStream* cache)
{
    request.body_feed = &feed;
    HttpResult result;
    const auto fetch = [&] {
        try {
            result = http(request);
        } catch (...) {
            result = HttpResult{}; // out of memory: no answer
        }
        feed.close(status_word(result) == "ok");
    };
    std::thread fetching;
    try {
        fetching = std::thread(fetch);
    } catch (const std::system_error&) {
        fetch(); // no thread to spare: the answer is read once it is complete
    }
    std::optional<LibraryResponse> response = cache ? read_library_response(feed, *cache) : read_library_response(feed);
    if (fetching.joinable())
        fetching.join();
    return {std::move(result), std::move(response)};
}

bool stop_requested(const SyncOptions& options)
{
    return options.stop && options.stop->load();
}

} // namespace

std::string library_address(std::string_view server, std::string_view version)
{
    while (!server.empty() && server.back() == '/')
        server.remove_suffix(1);
    std::string address(server);
    address += "/api/library?known=";
    address += version;
    return address;
}

std::string status_word(const HttpResult& result)
{
    if (result.kind != HttpResult::Kind::Answer)
        return "offline";
    switch (result.status) {
    case 200:
        return result.body_complete ? "ok" : "offline";
    case 401:
        return "auth";
    case 403:
        return "password";
    default:
        return "offline";
    }
}

void sync_pass(App& app, const SyncOptions& options)
{
    std::optional<Request> request = copy_request(app);
    if (!request)
        return;

    const HttpRequest http_request{request->address, request->token, options.request_limit, request->expected_size};
    // With a library held the answer is read as it arrives, and the cache
    // file written meanwhile. Without one there is no good guess at the
    // answer's size, and the answer is read once it is complete.
    std::optional<TextFeed> feed;
    std::optional<CacheStream> cache;
    HttpResult result;
    std::optional<LibraryResponse> response;
    if (request->expected_size > 0) {
        if (app.data_folder)
            cache.emplace(*app.data_folder);
        std::tie(result, response) = fetch_while_reading(
            options.http, http_request, feed.emplace(request->expected_size), cache ? &*cache : nullptr);
    } else
        result = options.http(http_request);
    if (result.kind == HttpResult::Kind::NoClient)
        return;

    std::string word = status_word(result);
    bool cache_stored = false;
    if (cache && cache->begun()) {
        CacheStream::Result streamed = cache->finish(word == "ok" && response && !response->unchanged);
        if (response) {
            response->folders = std::move(streamed.folders);
            cache_stored = streamed.stored;
        }
    }
    if (word != "ok") {
        set_sync_status(app, word);
        return;
    }
    if (!response) // the early reading could not be used: the whole text is read now
        response = read_library_response(feed && result.body.empty() ? feed->text() : result.body);
    feed.reset(); // the answer's text is not needed once it is read
    result.body = {};
    if (!response) {
        set_sync_status(app, "offline");
        return;
    }
    if (!response->unchanged)
        store_library(app, std::move(*response), cache_stored);
    set_sync_status(app, "ok");
}

void set_sync_status(App& app, const std::string& word)
{
    bool changed;
    {
        std::lock_guard lock(app.state.status_lock);
        changed = app.state.status != word;
        app.state.status = word;
    }
    if (!changed)
        return;
    app.desktop.emit_event("sync-status", dump_compact(word));
    refresh_tray_menu(app);
}

void sync_loop(App& app, const SyncOptions& options)
{
    while (!stop_requested(options)) {
        try {
            sync_pass(app, options);
        } catch (...) {
            // A pass that fails midway (out of memory) leaves the state as it
            // stands; the next pass tries again.
        }
        if (stop_requested(options))
            return;
        app.state.sync_wakeup.wait_for(options.wait);
    }
}

void start_sync_loop(App& app)
{
    std::thread([&app] {
        prepare_http_client();
        sync_loop(app, SyncOptions{});
    }).detach();
}

} // namespace satzwerk
