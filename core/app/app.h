#pragma once

#include "core/app/app_state.h"
#include "core/app/desktop.h"
#include "core/window/autostart.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace satzwerk
{

class PasteBackend;

// The application handle: the shared state and the services the core uses.
// Everything here outlives the event loop.
struct App {
    AppState& state;
    Desktop& desktop;
    Autostart& autostart;
    PasteBackend& paste;
    std::string default_server;
    std::optional<std::filesystem::path> data_folder; // none: writes fail silently
    std::optional<std::filesystem::path> home_folder; // none: old Mac library cannot be found
    std::string platform;                             // "linux" or "windows" for the page
    std::function<void(App&)> start_sync_loop;        // detached; first pass at once
};

} // namespace satzwerk
