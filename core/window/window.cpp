/*
 * Applies the pin and autostart switches and then has the tray menu rebuilt, so its ticks follow
 * the new state.
 */
#include "core/window/window.h"

#include "core/app/app.h"
#include "core/store/save.h"
#include "core/tray/tray.h"

namespace satzwerk
{

void set_pinned(App& app, bool on)
{
    {
        // Stored before the rebuild is queued, because the menu reads its tick from here.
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

std::string set_autostart(App& app, bool on)
{
    std::string error = on ? app.autostart.enable() : app.autostart.disable();
    refresh_tray_menu(app);
    return error;
}

void toggle_autostart(App& app)
{
    // An unreadable state counts as off, so the click then tries to enable.
    if (app.autostart.is_enabled().value_or(false))
        app.autostart.disable();
    else
        app.autostart.enable();
    refresh_tray_menu(app);
}

} // namespace satzwerk
