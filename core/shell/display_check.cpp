/*
 * Looks for a usable desktop, first in the environment and then by a trial connection to the X
 * server.
 */
#include "core/shell/display_check.h"

#ifndef _WIN32
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>
#endif

std::optional<std::string> missing_display()
{
#ifdef _WIN32
    return std::nullopt; // Windows always has its desktop
#else
    // Treats an unset variable like an empty one.
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string_view(value ? value : "");
    };
    // Another Qt platform chosen on purpose, or a Wayland session: Qt finds its way there.
    const std::string_view platform = variable("QT_QPA_PLATFORM");
    // "offscreen" returns here; "xcb" goes on to the X test unless WAYLAND_DISPLAY is set.
    if ((!platform.empty() && !platform.starts_with("xcb")) || !variable("WAYLAND_DISPLAY").empty())
        return std::nullopt;
    const std::string_view display = variable("DISPLAY");
    if (display.empty())
        return "Es ist keine grafische Oberfläche verfügbar (DISPLAY ist nicht gesetzt).";
    // Reads DISPLAY itself. The result is never null, even on failure, and has to be disconnected
    // either way.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached)
        return "Die grafische Oberfläche \u201e" + std::string(display) + "\u201c ist nicht erreichbar.";
    return std::nullopt;
#endif
}
