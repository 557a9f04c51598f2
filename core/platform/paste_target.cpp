/*
 * Decides whether the foreground window can receive a paste. is_paste_target rejects on the first
 * reason it finds, going from handle and process to window class and declared types, and accepts
 * whatever is left.
 */
#include "core/platform/paste_target.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace satzwerk
{
namespace
{

// Windows shell surfaces, by window class; compared exactly.
constexpr std::array<std::string_view, 6> shell_classes = {
    "Shell_TrayWnd",
    "Shell_SecondaryTrayWnd",
    "NotifyIconOverflowWindow",
    "TopLevelWindowForOverflowXamlIsland",
    "XamlExplorerHostIslandWindow",
    "Windows.UI.Core.CoreWindow",
};

constexpr std::string_view type_prefix = "_NET_WM_WINDOW_TYPE_";

// Window types an X11 window may declare; a window's first known one is its type.
constexpr std::array<std::string_view, 14> known_types = {
    "DESKTOP",       "DOCK",       "TOOLBAR", "MENU",         "UTILITY", "SPLASH", "DIALOG",
    "DROPDOWN_MENU", "POPUP_MENU", "TOOLTIP", "NOTIFICATION", "COMBO",   "DND",    "NORMAL",
};

// The types of panels, desktops and transient shell pop-ups.
constexpr std::array<std::string_view, 7> shell_types = {
    "DESKTOP", "DOCK", "NOTIFICATION", "TOOLTIP", "MENU", "POPUP_MENU", "DROPDOWN_MENU",
};

template <std::size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool has_shell_type(const std::vector<std::string>& window_types)
{
    // The views refer to the caller's strings, so cutting the prefix changes only the view. For a
    // vendor's own type followed by _NET_WM_WINDOW_TYPE_NORMAL, the first is skipped and NORMAL
    // decides: not a shell window.
    for (std::string_view type : window_types) {
        if (!type.starts_with(type_prefix))
            continue;
        type.remove_prefix(type_prefix.size());
        if (contains(known_types, type))
            return contains(shell_types, type);
    }
    // A window that declares no known type is not held to be part of the shell.
    return false;
}

} // namespace

bool is_paste_target(const ForegroundWindow& window, std::uint64_t own_process)
{
    if (window.handle == 0)
        return false;
    // An unknown process does not rule a window out; the program's own windows and process 0 do.
    if (window.process && (*window.process == own_process || *window.process == 0))
        return false;
    if (window.system_tray || contains(shell_classes, window.class_name))
        return false;
    return !has_shell_type(window.window_types);
}

} // namespace satzwerk
