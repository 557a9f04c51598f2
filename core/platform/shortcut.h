#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace satzwerk
{

// A key combination for the whole desktop, as config.json and the page write
// it: modifiers and one key joined by "+", such as "Ctrl+Alt+Space".
struct Shortcut {
    enum Modifier : unsigned { Ctrl = 1, Alt = 2, Shift = 4, Super = 8 };

    unsigned modifiers = 0;
    std::string key;               // the key's name in the text: "Space", "A", "F5"
    std::uint32_t x11_keysym = 0;  // the key as X11 names it
    std::uint32_t windows_key = 0; // and as Windows' virtual key code

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

inline constexpr std::string_view default_shortcut_text = "Ctrl+Alt+Space";

// Reads a combination; letters in any case, blanks around the parts are
// allowed. Nothing for an unknown key or modifier, a modifier given twice, no
// key, or a key that would stand without Ctrl, Alt or Super (only the
// function keys may); such a combination would take away ordinary typing.
std::optional<Shortcut> parse_shortcut(std::string_view text);

// The combination as written: modifiers in the order Ctrl, Alt, Shift, Super,
// then the key.
std::string shortcut_text(const Shortcut& shortcut);

} // namespace satzwerk
