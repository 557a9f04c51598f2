#include "core/platform/shortcut.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(Shortcut, reads_combinations_and_writes_them_in_one_form)
{
    struct Case {
        const char* text;
        const char* written;
        unsigned modifiers;
        std::uint32_t x11_keysym;
        std::uint32_t windows_key;
    };
    const Case cases[] = {
        {"Ctrl+Alt+Space", "Ctrl+Alt+Space", Shortcut::Ctrl | Shortcut::Alt, 0x20, 0x20},
        {"alt + ctrl + space", "Ctrl+Alt+Space", Shortcut::Ctrl | Shortcut::Alt, 0x20, 0x20},
        {"Super+Shift+k", "Shift+Super+K", Shortcut::Shift | Shortcut::Super, 'k', 'K'},
        {"Ctrl+7", "Ctrl+7", Shortcut::Ctrl, '7', '7'},
        {"F9", "F9", 0, 0xffc6, 0x78},
        {"Shift+f24", "Shift+F24", Shortcut::Shift, 0xffd5, 0x87},
        {"Ctrl+Shift+F1", "Ctrl+Shift+F1", Shortcut::Ctrl | Shortcut::Shift, 0xffbe, 0x70},
        {"Alt+pagedown", "Alt+PageDown", Shortcut::Alt, 0xff56, 0x22},
        {"Ctrl+Alt+Enter", "Ctrl+Alt+Enter", Shortcut::Ctrl | Shortcut::Alt, 0xff0d, 0x0d},
        {"Ctrl+Alt+Delete", "Ctrl+Alt+Delete", Shortcut::Ctrl | Shortcut::Alt, 0xffff, 0x2e},
        {"Super+Up", "Super+Up", Shortcut::Super, 0xff52, 0x26},
        {"Ctrl+F", "Ctrl+F", Shortcut::Ctrl, 'f', 'F'}, // the letter F, not a function key
    };
    for (const Case& c : cases) {
        const std::optional<Shortcut> shortcut = parse_shortcut(c.text);
        ASSERT_TRUE(shortcut) << c.text;
        EXPECT_EQ(shortcut_text(*shortcut), c.written) << c.text;
        EXPECT_EQ(shortcut->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(shortcut->x11_keysym, c.x11_keysym) << c.text;
        EXPECT_EQ(shortcut->windows_key, c.windows_key) << c.text;
        EXPECT_EQ(parse_shortcut(shortcut_text(*shortcut)), shortcut) << c.text;
    }
}

TEST(Shortcut, refuses_what_is_no_usable_combination)
{
    const char* const invalid[] = {
        "",                   // nothing
        "Ctrl+",              // no key
        "Ctrl+Alt",           // a modifier is no key
        "+Space",             // an empty modifier
        "Ctrl++Space",        //
        "Space",              // would take the space bar away from typing
        "A",                  //
        "Shift+A",            // Shift alone still types
        "Ctrl+Ctrl+A",        // a modifier twice
        "Strg+Alt+Leertaste", // the German names are for showing only
        "Ctrl+Alt+Escape",    // not among the keys offered
        "Ctrl+Alt+ä",         //
        "Ctrl+F0",            //
        "Ctrl+F25",           //
        "Ctrl+F01",           //
        "Ctrl+AB",            //
        "Ctrl+Alt+Space+X",   // the space bar is no modifier
        "Hyper+A",            //
    };
    for (const char* text : invalid)
        EXPECT_EQ(parse_shortcut(text), std::nullopt) << text;
}

} // namespace
} // namespace satzwerk
