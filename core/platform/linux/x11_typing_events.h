#pragma once

// What the typing observer listens to on its connection, and what it makes
// of each event: raw key and button presses of every keyboard and mouse
// (XInput 2 raw events reach the root window whoever has the keyboard and
// even during grabs, before the server applies them, and without holding
// them up: a key is never taken from its window or delayed), XKB's
// notifications of the keyboard state and map, and the active window.
// Separate from the thread that waits for the events so that a benchmark
// can time exactly this part.

#include "core/base/outcome.h"
#include "core/platform/linux/x11_connection.h"
#include "core/platform/linux/x11_keyboard.h"
#include "core/platform/linux/xkb_typed_keys.h"
#include "core/platform/typing_observer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace satzwerk::x11
{

// Whether the server lets a program watch the keyboard this way; the
// failure carries the reason in German.
Outcome check_typing_extensions(Connection& x);

class TypingEvents
{
public:
    TypingEvents(Connection& x, std::uint64_t own_process, std::function<void(const TypedInput&)> typed);
    ~TypingEvents();
    TypingEvents(const TypingEvents&) = delete;
    TypingEvents& operator=(const TypingEvents&) = delete;

    // Reads the keyboard and the active window and asks the server for the
    // events; fails with the reason in German.
    Outcome listen();

    // One event off the connection; calls `typed` for a key or click.
    void handle(const xcb_generic_event_t* event);

private:
    void key_pressed(std::uint32_t key, std::uint32_t time);
    void key_released(std::uint32_t key, std::uint32_t time);
    void keyboard_event(const xcb_generic_event_t* event);
    void follow_active_window();
    void reread_keymap();
    void hand_on(TypedInput input);

    Connection& x_;
    std::uint64_t own_process_;
    std::function<void(const TypedInput&)> typed_;
    std::uint8_t input_opcode_ = 0;
    xcb_atom_t active_atom_ = XCB_ATOM_NONE;
    xcb_atom_t pid_atom_ = XCB_ATOM_NONE;
    std::optional<DeviceKeymap> device_;
    std::unique_ptr<xkb_compose_table, void (*)(xkb_compose_table*)> compose_{nullptr, xkb_compose_table_unref};
    std::unique_ptr<XkbTypedKeys> keys_;
    WindowId window_ = 0;
    bool own_window_ = false;
    // When each key that wrote something went down (server time, 0 when
    // up): the server repeats a held key without raw events, so a key held
    // past the repeat delay may have written more than was seen.
    std::array<std::uint32_t, 256> pressed_at_{};
    std::uint32_t repeat_delay_ms_ = 660;
};

} // namespace satzwerk::x11
