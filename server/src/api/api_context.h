#pragma once

#include "domain/library_views.h"
#include "domain/login_throttle.h"
#include "domain/session_cache.h"
#include "http/http_types.h"
#include "store/store.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace satzwerk::server
{

struct ApiSettings {
    std::int64_t session_idle_seconds = 30 * 24 * 3600;
    int history_days = 365;
};

// What every handler may use; lives as long as the server.
struct ApiContext {
    Store& store;
    SessionCache& sessions;
    LibraryViews& views;
    LoginThrottle& throttle;
    ApiSettings settings;
    // When saved states and audit entries beyond history_days were last
    // thinned out (seconds); thinning runs after a save, at most hourly.
    std::atomic<std::int64_t> last_history_thinning{0};
};

// A successful answer: status and JSON body.
struct Reply {
    int status = 200;
    std::string body;
    std::shared_ptr<const std::string> shared_body = nullptr;      // sent instead of body when set
    std::vector<std::pair<std::string, std::string>> headers = {}; // besides the common ones
    std::shared_ptr<const MemoryFile> file_body = nullptr;         // the shared body's bytes, to send from
};

Reply json_reply(const nlohmann::ordered_json& value, int status = 200);
Reply ok_reply();

} // namespace satzwerk::server
