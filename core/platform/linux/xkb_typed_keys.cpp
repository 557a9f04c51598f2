#include "core/platform/linux/xkb_typed_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <cstdlib>
#include <string>

namespace satzwerk::x11
{
namespace
{

// Keys that only change what the next key writes: Shift, Ctrl, Alt, AltGr,
// Super, the locks and the group switches.
bool is_modifier(xkb_keysym_t symbol)
{
    return (symbol >= XKB_KEY_Shift_L && symbol <= XKB_KEY_Hyper_R) ||
           (symbol >= XKB_KEY_ISO_Lock && symbol <= XKB_KEY_ISO_Level5_Lock) || symbol == XKB_KEY_Mode_switch ||
           symbol == XKB_KEY_Num_Lock || symbol == XKB_KEY_Scroll_Lock;
}

bool is_dead(xkb_keysym_t symbol)
{
    return symbol >= XKB_KEY_dead_grave && symbol <= XKB_KEY_dead_greek;
}

bool combines_with_command_modifier(xkb_state* state)
{
    for (const char* name : {XKB_MOD_NAME_CTRL, XKB_MOD_NAME_ALT, XKB_MOD_NAME_LOGO})
        if (xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0)
            return true;
    return false;
}

TypedInput reset()
{
    return TypedInput{TypedInput::Kind::reset, {}, 0, false};
}

// What a key wrote as text, or a reset where it wrote none or a control
// character (Escape, Delete): Enter writes a line break.
TypedInput written(std::string text)
{
    if (text == "\r")
        text = "\n";
    if (text.empty())
        return reset();
    for (unsigned char byte : text)
        if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte == 0x7f)
            return reset();
    return TypedInput{TypedInput::Kind::text, std::move(text), 0, false};
}

} // namespace

XkbTypedKeys::XkbTypedKeys(xkb_keymap* keymap, xkb_compose_table* compose)
{
    if (compose)
        compose_.reset(xkb_compose_state_new(compose, XKB_COMPOSE_STATE_NO_FLAGS));
    use_keymap(keymap);
}

void XkbTypedKeys::use_keymap(xkb_keymap* keymap)
{
    keymap_.reset(xkb_keymap_ref(keymap));
    state_.reset(xkb_state_new(keymap));
    if (compose_)
        xkb_compose_state_reset(compose_.get());
    dead_key_pending_ = false;
}

void XkbTypedKeys::use_state(const KeyboardState& s)
{
    xkb_state_update_mask(state_.get(), s.base_modifiers, s.latched_modifiers, s.locked_modifiers,
                          static_cast<xkb_layout_index_t>(s.base_group),
                          static_cast<xkb_layout_index_t>(s.latched_group),
                          static_cast<xkb_layout_index_t>(s.locked_group));
}

std::optional<TypedInput> XkbTypedKeys::press(xkb_keycode_t key)
{
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state_.get(), key);
    if (symbol == XKB_KEY_NoSymbol || is_modifier(symbol))
        return std::nullopt;

    const bool composing =
        dead_key_pending_ || (compose_ && xkb_compose_state_get_status(compose_.get()) == XKB_COMPOSE_COMPOSING);
    // A shortcut, or Backspace taking back a half-typed dead key rather than
    // a letter: either way the word before is no longer known.
    if (combines_with_command_modifier(state_.get()) || (composing && symbol == XKB_KEY_BackSpace)) {
        if (compose_)
            xkb_compose_state_reset(compose_.get());
        dead_key_pending_ = false;
        return reset();
    }
    if (symbol == XKB_KEY_BackSpace)
        return TypedInput{TypedInput::Kind::backspace, {}, 0, false};

    if (!compose_) {
        // Without compose sequences the letter after a dead key is unknown.
        const bool was_pending = dead_key_pending_;
        dead_key_pending_ = is_dead(symbol);
        if (was_pending || dead_key_pending_)
            return reset();
    } else if (xkb_compose_state_feed(compose_.get(), symbol) == XKB_COMPOSE_FEED_ACCEPTED) {
        switch (xkb_compose_state_get_status(compose_.get())) {
        case XKB_COMPOSE_COMPOSING:
            return std::nullopt;
        case XKB_COMPOSE_COMPOSED: {
            std::array<char, 64> text{};
            xkb_compose_state_get_utf8(compose_.get(), text.data(), text.size());
            xkb_compose_state_reset(compose_.get());
            return written(text.data());
        }
        case XKB_COMPOSE_CANCELLED: // a sequence that leads nowhere writes nothing
            xkb_compose_state_reset(compose_.get());
            return reset();
        case XKB_COMPOSE_NOTHING:
            break;
        }
    }
    std::array<char, 64> text{};
    xkb_state_key_get_utf8(state_.get(), key, text.data(), text.size());
    return written(text.data());
}

xkb_compose_table* compose_table_for_locale(xkb_context* context)
{
    const char* locale = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
            locale = value;
            break;
        }
    if (locale)
        if (xkb_compose_table* table = xkb_compose_table_new_from_locale(context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS))
            return table;
    return xkb_compose_table_new_from_locale(context, "en_US.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
}

} // namespace satzwerk::x11
