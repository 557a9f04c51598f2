/*
 * Decides from two environment variables whether the session runs on Wayland; either one suffices,
 * and an empty WAYLAND_DISPLAY counts as unset.
 */
#include "core/platform/linux/desktop_session.h"

#include <cstdlib>
#include <string_view>

namespace satzwerk
{

bool is_wayland_session(const char* wayland_display, const char* session_type)
{
    return (wayland_display && *wayland_display) || (session_type && std::string_view(session_type) == "wayland");
}

bool is_wayland_session()
{
    return is_wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

} // namespace satzwerk
