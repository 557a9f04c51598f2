// Key presses on keyboard maps compiled from layout names, turned into what
// they wrote: the state arrives the way the X server announces it, from a
// second xkb state that plays the server's part.

#include "core/platform/linux/xkb_typed_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace satzwerk::x11
{
namespace
{

// A compose table of the few sequences the cases use, so that the result
// does not depend on the locales installed here.
constexpr char compose_sequences[] = "<dead_acute> <e> : \"é\" eacute\n"
                                     "<dead_acute> <space> : \"´\" acute\n";

struct Context {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
    void operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
};

class Keyboard
{
public:
    Keyboard(const char* layouts, bool with_compose = true)
    {
        const xkb_rule_names names{"evdev", "pc105", layouts, "", ""};
        keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap_)
            throw std::runtime_error("no keyboard map for these layouts");
        if (with_compose)
            compose_.reset(xkb_compose_table_new_from_buffer(context_.get(), compose_sequences,
                                                             sizeof compose_sequences - 1, "C",
                                                             XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS));
        server_.reset(xkb_state_new(keymap_.get()));
        keys_ = std::make_unique<XkbTypedKeys>(keymap_.get(), compose_.get());
    }

    // Steps: "38" taps key 38, "+50" presses and holds it, "-50" lets go,
    // "g1" locks layout group 1. What came out: the text, <BS>, <R>.
    std::string type(const std::string& steps)
    {
        std::istringstream in(steps);
        std::string out;
        for (std::string step; in >> step;) {
            if (step[0] == 'g') {
                xkb_state_update_mask(server_.get(), 0, 0, 0, 0, 0, std::stoul(step.substr(1)));
                announce();
            } else if (step[0] == '+') {
                out += press(std::stoul(step.substr(1)));
            } else if (step[0] == '-') {
                release(std::stoul(step.substr(1)));
            } else {
                const xkb_keycode_t key = std::stoul(step);
                out += press(key);
                release(key);
            }
        }
        return out;
    }

private:
    // The X server delivers the raw key press before it applies the key to
    // its state, and announces the new state after.
    std::string press(xkb_keycode_t key)
    {
        const std::optional<TypedInput> typed = keys_->press(key);
        xkb_state_update_key(server_.get(), key, XKB_KEY_DOWN);
        announce();
        if (!typed)
            return {};
        switch (typed->kind) {
        case TypedInput::Kind::text:
            return typed->text;
        case TypedInput::Kind::backspace:
            return "<BS>";
        case TypedInput::Kind::reset:
            return "<R>";
        }
        return {};
    }

    void release(xkb_keycode_t key)
    {
        xkb_state_update_key(server_.get(), key, XKB_KEY_UP);
        announce();
    }

    void announce()
    {
        xkb_state* s = server_.get();
        keys_->use_state(KeyboardState{
            xkb_state_serialize_mods(s, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(s, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(s, XKB_STATE_MODS_LOCKED),
            static_cast<std::int32_t>(xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_DEPRESSED)),
            static_cast<std::int32_t>(xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_LATCHED)),
            static_cast<std::int32_t>(xkb_state_serialize_layout(s, XKB_STATE_LAYOUT_LOCKED)),
        });
    }

    std::unique_ptr<xkb_context, Context> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    std::unique_ptr<xkb_keymap, Context> keymap_;
    std::unique_ptr<xkb_compose_table, Context> compose_;
    std::unique_ptr<xkb_state, Context> server_;
    std::unique_ptr<XkbTypedKeys> keys_;
};

struct Case {
    const char* what;
    const char* layouts;
    const char* steps;
    const char* written;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.layouts << ": " << c.what;
}

class XkbTypedKeysTable : public testing::TestWithParam<Case>
{
};

TEST_P(XkbTypedKeysTable, WritesWhatTheApplicationWrites)
{
    const Case& c = GetParam();
    Keyboard keyboard(c.layouts);
    EXPECT_EQ(keyboard.type(c.steps), c.written) << c.what;
}

// Key codes of the evdev rules: a=38 s=39 m=58 f=41 g=42 e=26 q=24 y (us) / z (de)=29 1=10 comma=59
// semicolon (us)=47 ´ (de)=21 space=65 Tab=23 Enter=36 Escape=9 F1=67 Backspace=22; Shift=50 Ctrl=37 Alt=64
// Super=133 AltGr=108 Caps Lock=66; Left=113 Home=110 PgDn=117 Right=114.
INSTANTIATE_TEST_SUITE_P(
    Layouts, XkbTypedKeysTable,
    testing::Values(Case{"us letters", "us", "38 39 29", "asy"}, Case{"de swaps y and z", "de", "38 39 29", "asz"},
                    Case{"us semicolon starts an abbreviation", "us", "47 58 41 42 65", ";mfg "},
                    Case{"de semicolon is Shift+comma", "de", "+50 59 -50 58 41 42 65", ";mfg "},
                    Case{"Shift alone writes nothing, then the upper level", "us", "+50 10 -50 10", "!1"},
                    Case{"de Shift+1", "de", "+50 10 -50", "!"},
                    Case{"de AltGr+Q is the at sign", "de", "+108 24 -108 38", "@a"},
                    Case{"Caps Lock locks the upper case", "de", "66 38 66 38", "Aa"},
                    Case{"dead acute and e compose", "de", "21 26", "é"},
                    Case{"dead acute and space give the accent", "de", "21 65", "´"},
                    Case{"dead acute and a letter without a sequence", "de", "21 38 39", "<R>s"},
                    Case{"Backspace takes back a character", "us", "38 22 39", "a<BS>s"},
                    Case{"Backspace during a dead key", "de", "21 22 26", "<R>e"},
                    Case{"navigation keys", "us", "38 113 39 110 117 114", "a<R>s<R><R><R>"},
                    Case{"Ctrl combination", "us", "+37 38 -37 39", "<R>s"},
                    Case{"Alt and Super combinations", "us", "+64 38 -64 +133 39 -133", "<R><R>"},
                    Case{"Enter and Tab are word ends", "us", "38 36 39 23", "a\ns\t"},
                    Case{"Escape and F1 break the word", "us", "38 9 39 67", "a<R>s<R>"},
                    Case{"the locked layout group is the one typed with", "de,us", "29 g1 29 g0 29", "zyz"}));

TEST(XkbTypedKeys, WithoutComposeSequencesADeadKeyBreaksTheWord)
{
    Keyboard keyboard("de", false);
    EXPECT_EQ(keyboard.type("38 21 26 39"), "a<R><R>s");
}

} // namespace
} // namespace satzwerk::x11
