#pragma once

// The keyboard as the X server has it now, through XKB: the keyboard map per
// layout group, the group the user types with, and which modifier keys are
// down. Kept out of Qt's translation units.

#include "core/platform/paste_key.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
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

struct XkbFree {
    void operator()(xkb_context* p) const { xkb_context_unref(p); }
    void operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
    void operator()(xkb_state* p) const { xkb_state_unref(p); }
};

// The core keyboard as xkbcommon compiles it from the server: its map and
// its state now.
struct DeviceKeymap {
    std::int32_t device = -1;
    std::uint8_t first_xkb_event = 0; // XKB's notifications count from here
    std::unique_ptr<xkb_context, XkbFree> context;
    std::unique_ptr<xkb_keymap, XkbFree> keymap;
    std::unique_ptr<xkb_state, XkbFree> state;
};

// None when the server lacks XKB.
std::optional<DeviceKeymap> read_device_keymap(xcb_connection_t* c);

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
