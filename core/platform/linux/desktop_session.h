#pragma once

namespace satzwerk
{

// True on a Wayland desktop, judged from the session's environment
// (WAYLAND_DISPLAY, XDG_SESSION_TYPE; null when unset). The client then runs
// through XWayland and can neither see nor type into Wayland applications.
bool is_wayland_session(const char* wayland_display, const char* session_type);

// The same for this process's environment.
bool is_wayland_session();

} // namespace satzwerk
