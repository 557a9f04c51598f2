#pragma once

// The keyboard as the X server has it now, through XKB: the keyboard map per
// layout group, the group the user types with, and which modifier keys are
// down. Kept out of Qt's translation units.

#include "core/platform/paste_key.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace satzwerk::x11
{

struct Keyboard {
    std::vector<KeymapRow> keymap;
    std::uint32_t active_group = 0;           // the effective group
    std::uint32_t locked_group = 0;           // what a temporary group lock restores
    std::vector<xcb_keycode_t> modifier_keys; // Shift, Ctrl, Alt, AltGr, Super…; no lock keys
};

// Reads the core keyboard; none when the server lacks XKB.
std::optional<Keyboard> read_keyboard(xcb_connection_t* c);

// The modifier keys of `keyboard` that are down now.
std::vector<xcb_keycode_t> held_modifier_keys(xcb_connection_t* c, const Keyboard& keyboard);

// Locks the layout group (the user's own switch does the same).
void lock_group(xcb_connection_t* c, std::uint32_t group);

// Puts `symbol` (and its upper-case form) on a key without symbols, or
// takes them off again (`symbol` 0).
void map_spare_key(xcb_connection_t* c, xcb_keycode_t key, std::uint32_t lower, std::uint32_t upper);

} // namespace satzwerk::x11
