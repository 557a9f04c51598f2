#include "core/app/picker.h"

#include "core/state/app.h"

namespace satzwerk
{

void open_picker(App& app)
{
    // Coming up now, the window would take the keystroke meant for the
    // application the snippet goes into: it comes once the insert is done.
    if (app.inserts.pasting()) {
        app.shortcut.release_held_keys(HeldKeys::hand_back);
        app.inserts.when_idle([&app] { open_picker(app); });
        return;
    }
    if (app.desktop.main_is_active()) {
        app.desktop.hide_main();
        app.shortcut.release_held_keys(HeldKeys::hand_back);
        return;
    }
    // Keys typed before the window has the focus are the search's, not an
    // abbreviation in the window the user was in.
    app.expansion.matcher.clear();
    app.expansion.picker_coming = true;
    app.desktop.run_on_main_after(longest_key_hold, [&app] { app.expansion.picker_coming = false; });
    app.desktop.emit_event("picker", "null");
    app.desktop.show_main();
}

} // namespace satzwerk
