#include "core/platform/linux/x11_keyboard.h"

#include "core/platform/linux/x11_connection.h"

// The XKB header of XCB names a member `explicit`, which C++ reserves.
#define explicit explicit_member
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <array>
#include <memory>

namespace satzwerk::x11
{
namespace
{

// Keys that switch a lock on: pressed again at the end of a keystroke they
// would toggle it, so they never count as held modifiers.
constexpr std::array<std::uint32_t, 7> lock_symbols = {
    XKB_KEY_Caps_Lock, XKB_KEY_Shift_Lock,      XKB_KEY_Num_Lock,        XKB_KEY_Scroll_Lock,
    XKB_KEY_ISO_Lock,  XKB_KEY_ISO_Level3_Lock, XKB_KEY_ISO_Level5_Lock,
};

KeymapRow read_row(xkb_keymap* keymap, xkb_keycode_t key, xkb_layout_index_t layouts)
{
    KeymapRow row{key, {}};
    const xkb_layout_index_t key_layouts = xkb_keymap_num_layouts_for_key(keymap, key);
    // Each row gets one entry per layout of the keymap, empty for a key without symbols, so that
    // an index is a group number. A key with 2 layouts in a keymap of 3 shows its layout 0 again
    // as group 2, since 2 % 2 = 0.
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        std::vector<std::uint32_t>& levels = row.groups.emplace_back();
        if (key_layouts == 0)
            continue;
        // A group beyond the key's own wraps round, as the server does.
        const xkb_layout_index_t own = layout < key_layouts ? layout : layout % key_layouts;
        const xkb_level_index_t count = xkb_keymap_num_levels_for_key(keymap, key, own);
        for (xkb_level_index_t level = 0; level < count; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, key, own, level, &symbols);
            // Only the first symbol of a level is kept. A level without one is stored as 0, so
            // that the later levels keep their index.
            levels.push_back(n > 0 ? symbols[0] : 0);
        }
    }
    return row;
}

// Looks at all levels of the group, so a key that carries a lock symbol only together with Shift
// counts as a lock too.
bool is_lock(const KeymapRow& row, std::uint32_t group)
{
    if (group >= row.groups.size())
        return false;
    const std::vector<std::uint32_t>& levels = row.groups[group];
    return std::any_of(levels.begin(), levels.end(), [](std::uint32_t symbol) {
        return std::find(lock_symbols.begin(), lock_symbols.end(), symbol) != lock_symbols.end();
    });
}

std::vector<xcb_keycode_t> modifier_keys(xcb_connection_t* c, const std::vector<KeymapRow>& keymap, std::uint32_t group)
{
    std::vector<xcb_keycode_t> keys;
    ReplyPtr map(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!map)
        return keys;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.reply);
    const int per_modifier = map->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        // Row 1 holds Caps Lock and its like. Num Lock sits in one of the other rows and is caught
        // by is_lock below.
        if (modifier == 1) // Lock
            continue;
        for (int n = 0; n < per_modifier; ++n) {
            const xcb_keycode_t code = codes[modifier * per_modifier + n];
            // Unused places hold 0, and one key may serve several modifiers; listed twice, it
            // would be released and pressed twice.
            if (code == 0 || std::find(keys.begin(), keys.end(), code) != keys.end())
                continue;
            const auto row =
                std::find_if(keymap.begin(), keymap.end(), [code](const KeymapRow& r) { return r.key_code == code; });
            // A code that has no row in the keymap is kept as a modifier.
            if (row != keymap.end() && is_lock(*row, group))
                continue;
            keys.push_back(code);
        }
    }
    return keys;
}

} // namespace

std::optional<DeviceKeymap> read_device_keymap(xcb_connection_t* c)
{
    DeviceKeymap device;
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &device.first_xkb_event,
                                     nullptr))
        return std::nullopt;
    device.device = xkb_x11_get_core_keyboard_device_id(c);
    if (device.device < 0)
        return std::nullopt;
    device.context.reset(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    if (!device.context)
        return std::nullopt;
    device.keymap.reset(
        xkb_x11_keymap_new_from_device(device.context.get(), c, device.device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!device.keymap)
        return std::nullopt;
    device.state.reset(xkb_x11_state_new_from_device(device.keymap.get(), c, device.device));
    if (!device.state)
        return std::nullopt;
    return device;
}

std::optional<Keyboard> read_keyboard(xcb_connection_t* c)
{
    const std::optional<DeviceKeymap> device = read_device_keymap(c);
    if (!device)
        return std::nullopt;
    xkb_keymap* keymap = device->keymap.get();
    xkb_state* state = device->state.get();

    Keyboard keyboard;
    keyboard.active_group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    keyboard.locked_group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_LOCKED);
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key)
        if (key <= 255)
            keyboard.keymap.push_back(read_row(keymap, key, layouts));
    keyboard.modifier_keys = modifier_keys(c, keyboard.keymap, keyboard.active_group);
    return keyboard;
}

std::vector<xcb_keycode_t> held_modifier_keys(xcb_connection_t* c, const Keyboard& keyboard)
{
    std::vector<xcb_keycode_t> held;
    ReplyPtr keys(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
    if (!keys)
        return held;
    // The reply has one bit per key code: code 37 is bit 5 of byte 4. The result follows the order
    // of modifier_keys, not the order of pressing; a failed query looks the same as no key held.
    for (xcb_keycode_t code : keyboard.modifier_keys)
        if (keys->keys[code / 8] & (1u << (code % 8)))
            held.push_back(code);
    return held;
}

void lock_group(xcb_connection_t* c, std::uint32_t group)
{
    // The 1 says that the group is to be locked; the zeros around it leave modifier locks and
    // latches alone.
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, static_cast<std::uint8_t>(group), 0, 0, 0);
}

void map_spare_key(xcb_connection_t* c, xcb_keycode_t key, std::uint32_t lower, std::uint32_t upper)
{
    const std::array<xcb_keysym_t, 2> symbols{lower, upper};
    // Replaces the symbols of this one key for all clients: `lower` without Shift, `upper` with
    // it.
    xcb_change_keyboard_mapping(c, 1, key, 2, symbols.data());
}

} // namespace satzwerk::x11
