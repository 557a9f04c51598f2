#pragma once

#include "core/base/outcome.h"

namespace satzwerk
{

struct App;

// Store, save, apply and announce the pin state; pinning shows the window.
void set_pinned(App& app, bool on);

// Switch start at login; the tray menu is rebuilt either way.
Outcome set_autostart(App& app, bool on);

// The tray's toggle: on when off or unknown, off when on; errors ignored.
void toggle_autostart(App& app);

} // namespace satzwerk
