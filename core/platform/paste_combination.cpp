#include "core/platform/paste_combination.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace satzwerk
{
namespace
{

struct Entry {
    std::string_view window_class; // lower case
    PasteCombination combination;
};

// Terminal emulators whose default paste key is not Ctrl+V, by the class
// their windows carry, one table per desktop: the same name may mean
// another program on the other one (kitty, KiTTY).
constexpr std::array x11_terminals{
    // Ctrl+Shift+V pastes the clipboard.
    Entry{"gnome-terminal", PasteCombination::ctrl_shift_v},
    Entry{"gnome-terminal-server", PasteCombination::ctrl_shift_v},
    Entry{"kgx", PasteCombination::ctrl_shift_v}, // GNOME Console
    Entry{"org.gnome.console", PasteCombination::ctrl_shift_v},
    Entry{"org.gnome.ptyxis", PasteCombination::ctrl_shift_v},
    Entry{"konsole", PasteCombination::ctrl_shift_v},
    Entry{"yakuake", PasteCombination::ctrl_shift_v},
    Entry{"xfce4-terminal", PasteCombination::ctrl_shift_v},
    Entry{"mate-terminal", PasteCombination::ctrl_shift_v},
    Entry{"lxterminal", PasteCombination::ctrl_shift_v},
    Entry{"qterminal", PasteCombination::ctrl_shift_v},
    Entry{"terminator", PasteCombination::ctrl_shift_v},
    Entry{"tilix", PasteCombination::ctrl_shift_v},
    Entry{"guake", PasteCombination::ctrl_shift_v},
    Entry{"tilda", PasteCombination::ctrl_shift_v},
    Entry{"sakura", PasteCombination::ctrl_shift_v},
    Entry{"roxterm", PasteCombination::ctrl_shift_v},
    Entry{"terminology", PasteCombination::ctrl_shift_v},
    Entry{"deepin-terminal", PasteCombination::ctrl_shift_v},
    Entry{"io.elementary.terminal", PasteCombination::ctrl_shift_v},
    Entry{"cool-retro-term", PasteCombination::ctrl_shift_v},
    Entry{"kitty", PasteCombination::ctrl_shift_v},
    Entry{"alacritty", PasteCombination::ctrl_shift_v},
    Entry{"org.wezfurlong.wezterm", PasteCombination::ctrl_shift_v},
    Entry{"st-256color", PasteCombination::ctrl_shift_v},
    Entry{"st", PasteCombination::ctrl_shift_v},
    Entry{"contour", PasteCombination::ctrl_shift_v},
    // rxvt-unicode: Ctrl+Meta+V pastes the clipboard, Shift+Insert the selection.
    Entry{"urxvt", PasteCombination::ctrl_alt_v},
    Entry{"rxvt-unicode", PasteCombination::ctrl_alt_v},
    // xterm pastes only the primary selection by default.
    Entry{"xterm", PasteCombination::none},
    Entry{"uxterm", PasteCombination::none},
};

// Shift+Insert pastes the clipboard, Ctrl+V goes to the program inside.
constexpr std::array windows_terminals{
    Entry{"mintty", PasteCombination::shift_insert}, Entry{"putty", PasteCombination::shift_insert},
    Entry{"puttytel", PasteCombination::shift_insert},
    Entry{"kitty", PasteCombination::shift_insert}, // the PuTTY derivative
};

bool same_ignoring_case(std::string_view a, std::string_view lower)
{
    return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

template <std::size_t N> PasteCombination look_up(const std::array<Entry, N>& table, std::string_view window_class)
{
    for (const Entry& entry : table)
        if (same_ignoring_case(window_class, entry.window_class))
            return entry.combination;
    return PasteCombination::ctrl_v;
}

} // namespace

PasteCombination paste_combination_for(std::string_view window_class, WindowSystem system)
{
    return system == WindowSystem::windows ? look_up(windows_terminals, window_class)
                                           : look_up(x11_terminals, window_class);
}

} // namespace satzwerk
