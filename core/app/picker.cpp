#include "core/app/picker.h"

#include "core/state/app.h"

namespace satzwerk
{

void open_picker(App& app)
{
    // Coming up now, the window would take the keystroke meant for the
    // application the snippet goes into.
    if (app.inserts.pasting())
        return;
    if (app.desktop.main_is_active()) {
        app.desktop.hide_main();
        return;
    }
    app.desktop.emit_event("picker", "null");
    app.desktop.show_main();
}

} // namespace satzwerk
