#pragma once

// What a key press wrote, worked out the way an application on this desktop
// works it out: the key symbol from the keyboard map and the state the X
// server announced (shift level, AltGr, Caps Lock, the layout group), and
// dead keys through the locale's compose sequences. No X server involved,
// so it runs on a keyboard map compiled from names as well.

#include "core/platform/typing_observer.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace satzwerk::x11
{

// The keyboard state as XKB announces it (a state notification).
struct KeyboardState {
    std::uint32_t base_modifiers = 0;
    std::uint32_t latched_modifiers = 0;
    std::uint32_t locked_modifiers = 0;
    std::int32_t base_group = 0;
    std::int32_t latched_group = 0;
    std::int32_t locked_group = 0;
};

class XkbTypedKeys
{
public:
    // Keeps references to both; `compose` may be null, and then a dead key
    // breaks the word instead of being guessed at.
    XkbTypedKeys(xkb_keymap* keymap, xkb_compose_table* compose);

    // A new keyboard map (another layout, a remapped key): the state starts
    // afresh and a half-typed dead key is forgotten.
    void use_keymap(xkb_keymap* keymap);
    void use_state(const KeyboardState& state);

    // The press of `key`: text, backspace or reset; none for a modifier on
    // its own, a dead key still waiting for its letter, or a key the map
    // does not know. The window is left for the caller.
    std::optional<TypedInput> press(xkb_keycode_t key);

private:
    struct Free {
        void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
        void operator()(xkb_state* p) const { xkb_state_unref(p); }
        void operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }
    };
    std::unique_ptr<xkb_keymap, Free> keymap_;
    std::unique_ptr<xkb_state, Free> state_;
    std::unique_ptr<xkb_compose_state, Free> compose_;
    bool dead_key_pending_ = false; // without compose sequences only
};

// The compose sequences of the user's locale (LC_ALL, LC_CTYPE, LANG), or
// of en_US.UTF-8 where that locale has none; null when neither is installed.
xkb_compose_table* compose_table_for_locale(xkb_context* context);

} // namespace satzwerk::x11
