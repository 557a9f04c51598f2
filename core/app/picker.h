#pragma once

namespace satzwerk
{

struct App;

// The picker's key combination was pressed: the window comes up with the
// search (the page hears `picker` and, once the search has the focus, asks
// for the keys typed meanwhile with `picker_ready`), or goes away when it
// already has the focus; while an insert is under way, once it is done. The
// paste target stays the application the user was typing in. Main thread.
void open_picker(App& app);

} // namespace satzwerk
