/*
 * Links the tray menu to the shared state: changes lead to a queued rebuild from a fresh snapshot,
 * and clicks come back as ids that are passed on to the desktop, the sync loop or the paste code.
 */
#include "core/tray/tray.h"

#include "core/app/app.h"
#include "core/paste/paste.h"
#include "core/window/window.h"

namespace satzwerk
{

TrayState current_tray_state(App& app)
{
    TrayState state;
    {
        std::lock_guard lock(app.state.library_lock);
        state.folders = app.state.library.folders;
    }
    {
        std::lock_guard lock(app.state.settings_lock);
        state.has_token = app.state.config.token.has_value();
        state.pinned = app.state.config.pinned;
    }
    {
        std::lock_guard lock(app.state.status_lock);
        state.status = app.state.status;
    }
    // Asked with no lock held; an unreadable state shows as unticked.
    state.autostart_on = app.autostart.is_enabled().value_or(false);
    return state;
}

void refresh_tray_menu(App& app)
{
    // The state is read when the queued call runs, not now, so app must still exist then.
    app.desktop.run_on_main([&app] {
        try {
            app.desktop.set_tray_menu(build_tray_menu(current_tray_state(app)));
        } catch (...) {
            // A menu that cannot be built (out of memory) leaves the previous one.
        }
    });
}

void handle_menu_event(App& app, std::string_view id)
{
    if (id == "open") {
        app.desktop.show_main();
    } else if (id == "pin") {
        // The lock ends before set_pinned, which takes the same one.
        bool pinned;
        {
            std::lock_guard lock(app.state.settings_lock);
            pinned = app.state.config.pinned;
        }
        set_pinned(app, !pinned);
    } else if (id == "refresh") {
        app.state.sync_wakeup.raise();
    } else if (id == "autostart") {
        toggle_autostart(app);
    } else if (id == "quit") {
        app.desktop.quit(0);
    } else if (id.starts_with("snip:")) {
        // Drops the five characters of the prefix: "snip:42" pastes snippet "42".
        paste_stored_snippet(app, std::string(id.substr(5)));
    }
}

} // namespace satzwerk
