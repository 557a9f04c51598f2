#pragma once

#include "core/library/library.h"
#include "core/tray/tray_menu.h"

#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

struct App;

// What the tray menu is built from.
struct TrayState {
    std::vector<Folder> folders;
    bool has_token = false;
    bool pinned = false;
    std::string status; // sync status word
    bool autostart_on = false;
};

TrayMenu build_tray_menu(const TrayState& state);

// Copies the state (one lock after the other) and asks the autostart facility.
TrayState current_tray_state(App& app);

// Queues a rebuild of the tray menu on the main thread; any thread, never waits.
void refresh_tray_menu(App& app);

// A click on a tray menu item.
void handle_menu_event(App& app, std::string_view id);

} // namespace satzwerk
