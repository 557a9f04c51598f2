/*
 * Maps the id of a clicked tray menu item to its action; an id that fits no branch does nothing.
 */
#include "core/app/menu_events.h"

#include "core/paste/paste.h"
#include "core/settings/settings.h"
#include "core/state/app.h"

namespace satzwerk
{

void handle_menu_event(App& app, std::string_view id)
{
    if (id == "open") {
        app.desktop.show_main();
    } else if (id == "pin") {
        bool pinned;
        {
            // Held for the read alone, so that set_pinned runs without it.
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
        // The prefix has five characters: "snip:42" passes on "42".
        paste_stored_snippet(app, std::string(id.substr(5)));
    }
}

} // namespace satzwerk
