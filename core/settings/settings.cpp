/*
 * Applies the pin state and start at login, then rebuilds the tray menu to match. The pin state
 * lives in the configuration, whereas autostart is switched and queried through `app.autostart`.
 */
#include "core/settings/settings.h"

#include "core/state/app.h"
#include "core/state/save.h"
#include "core/state/tray_refresh.h"

namespace satzwerk
{

void set_pinned(App& app, bool on)
{
    {
        // The lock covers only the change itself and is released before saving and the desktop
        // calls.
        std::lock_guard lock(app.state.settings_lock);
        app.state.config.pinned = on;
    }
    save_config(app);
    app.desktop.set_always_on_top(on);
    if (on)
        app.desktop.show_main();
    app.desktop.emit_event("pinned", on ? "true" : "false");
    refresh_tray_menu(app);
}

Outcome set_autostart(App& app, bool on)
{
    Outcome outcome = on ? app.autostart.enable() : app.autostart.disable();
    refresh_tray_menu(app);
    return outcome;
}

void toggle_autostart(App& app)
{
    // A failure shows in the menu's check mark, which stays as it was.
    (void)set_autostart(app, !app.autostart.is_enabled().value_or(false));
}

} // namespace satzwerk
