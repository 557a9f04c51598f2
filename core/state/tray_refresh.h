#pragma once

#include "core/tray/build_tray_menu.h"

namespace satzwerk
{

struct App;

// Copies what the menu shows (one lock after the other: the folders without
// the snippets' texts, the settings, the status) and asks the autostart facility.
TrayState current_tray_state(App& app);

// Builds the tray menu on the calling thread and queues it for the main
// thread; any thread, never waits for the main thread.
void refresh_tray_menu(App& app);

} // namespace satzwerk
