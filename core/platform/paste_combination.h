#pragma once

#include <string_view>

namespace satzwerk
{

// The key combination that makes an application paste the clipboard.
enum class PasteCombination {
    ctrl_v,
    ctrl_shift_v, // most Linux terminals: there Ctrl+V inserts the next key literally
    shift_insert, // Windows terminals that ignore Ctrl+V (mintty, PuTTY)
    ctrl_alt_v,   // rxvt-unicode
    none,         // no key pastes the clipboard (xterm pastes only the selection)
};

enum class WindowSystem { x11, windows };

// The combination for a window, by its class (the X11 WM_CLASS class part,
// the Windows window class); case does not matter. Ctrl+V where the class is
// not known as a terminal.
PasteCombination paste_combination_for(std::string_view window_class, WindowSystem system);

} // namespace satzwerk
