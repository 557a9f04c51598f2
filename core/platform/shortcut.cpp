/*
 * Turns the text of a key combination into modifier bits plus the key's X11 and Windows codes, and
 * back into one canonical spelling. Parsing cuts the text at each plus sign, looks up the leading
 * parts in the modifier table and hands the last part to the key lookup, which fills the key's
 * fields. Because the tables' own spelling is used for output, " alt + CTRL+space" parses and
 * prints again as "Ctrl+Alt+Space".
 */
#include "core/platform/shortcut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace satzwerk
{
namespace
{

struct NamedKey {
    std::string_view name;
    std::uint32_t x11_keysym;
    std::uint32_t windows_key;
};

// Keys with a name of their own; letters, digits and F1 to F24 follow a rule.
constexpr std::array named_keys{
    NamedKey{"Space", 0x0020, 0x20},  NamedKey{"Enter", 0xff0d, 0x0d},  NamedKey{"Tab", 0xff09, 0x09},
    NamedKey{"Insert", 0xff63, 0x2d}, NamedKey{"Delete", 0xffff, 0x2e}, NamedKey{"Home", 0xff50, 0x24},
    NamedKey{"End", 0xff57, 0x23},    NamedKey{"PageUp", 0xff55, 0x21}, NamedKey{"PageDown", 0xff56, 0x22},
    NamedKey{"Left", 0xff51, 0x25},   NamedKey{"Up", 0xff52, 0x26},     NamedKey{"Right", 0xff53, 0x27},
    NamedKey{"Down", 0xff54, 0x28},
};

struct NamedModifier {
    std::string_view name;
    Shortcut::Modifier modifier;
};

// The order here is the order in which the modifiers are printed; parsing accepts them in any
// order.
constexpr std::array modifiers{
    NamedModifier{"Ctrl", Shortcut::Ctrl},
    NamedModifier{"Alt", Shortcut::Alt},
    NamedModifier{"Shift", Shortcut::Shift},
    NamedModifier{"Super", Shortcut::Super},
};

bool same_letters(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        // The casts keep tolower defined for bytes that are negative as plain char, such as those
        // of UTF-8 umlauts.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmed(std::string_view part)
{
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t'))
        part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t'))
        part.remove_suffix(1);
    return part;
}

// Fills in the key's name and codes; false for a key without a name here.
bool read_key(std::string_view name, Shortcut& shortcut)
{
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        shortcut.key = std::string(1, upper);
        // X11 names letters by their lower-case form; digits are the same everywhere.
        shortcut.x11_keysym = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(upper)));
        shortcut.windows_key = static_cast<unsigned char>(upper);
        return true;
    }
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        int number = 0;
        for (char digit : name.substr(1)) {
            if (!std::isdigit(static_cast<unsigned char>(digit)))
                return false;
            number = number * 10 + (digit - '0');
        }
        // A leading zero is refused, so F05 does not become a second spelling of F5.
        if (number < 1 || number > 24 || name[1] == '0')
            return false;
        // F12 yields keysym 0xffbe + 11 = 0xffc9 and Windows key 0x70 + 11 = 0x7b.
        shortcut.key = "F" + std::to_string(number);
        shortcut.x11_keysym = 0xffbe + static_cast<std::uint32_t>(number - 1);
        shortcut.windows_key = 0x70 + static_cast<std::uint32_t>(number - 1);
        return true;
    }
    for (const NamedKey& key : named_keys) {
        if (same_letters(key.name, name)) {
            shortcut.key = std::string(key.name);
            shortcut.x11_keysym = key.x11_keysym;
            shortcut.windows_key = key.windows_key;
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<Shortcut> parse_shortcut(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t plus = text.find('+', start);
        // Without a further plus sign, npos as the length takes the rest. An empty text still
        // gives one empty part, so parts.back() below is valid, and "Ctrl+" ends in an empty part
        // that read_key refuses.
        parts.push_back(trimmed(text.substr(start, plus == std::string_view::npos ? plus : plus - start)));
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    Shortcut shortcut;
    for (std::size_t n = 0; n + 1 < parts.size(); ++n) {
        const auto named =
            std::ranges::find_if(modifiers, [&](const NamedModifier& m) { return same_letters(m.name, parts[n]); });
        // A key in front, as in "A+B", fails here, since only the last part may be a key.
        if (named == modifiers.end() || (shortcut.modifiers & named->modifier))
            return std::nullopt;
        shortcut.modifiers |= named->modifier;
    }
    if (!read_key(parts.back(), shortcut))
        return std::nullopt;
    // 0xffbe to 0xffd5 are the keysyms read_key gives F1 to F24, and no entry of named_keys lies
    // in between. So "F5" and "Shift+F5" pass, while "A" and "Shift+A" do not.
    const bool function_key = shortcut.x11_keysym >= 0xffbe && shortcut.x11_keysym <= 0xffd5;
    if (!function_key && !(shortcut.modifiers & (Shortcut::Ctrl | Shortcut::Alt | Shortcut::Super)))
        return std::nullopt;
    return shortcut;
}

std::string shortcut_text(const Shortcut& shortcut)
{
    std::string text;
    for (const NamedModifier& m : modifiers) {
        if (shortcut.modifiers & m.modifier) {
            text += m.name;
            text += '+';
        }
    }
    return text + shortcut.key;
}

} // namespace satzwerk
