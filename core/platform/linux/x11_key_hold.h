#pragma once

// The keys typed right after the picker's combination, held back by an active
// grab of the keyboard on the listening connection until the program's
// window can take them. Kept out of Qt's translation units.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace satzwerk::x11
{

class Connection;

// One key as the user typed it while held.
struct TypedKey {
    bool press;
    xcb_keycode_t key;
    std::uint16_t state;
    xcb_timestamp_t time;
};

// Used by the listening thread only.
class KeyHold
{
public:
    explicit KeyHold(const Connection& x) : x_(x) {}

    bool holding() const { return holding_; }
    std::uint32_t generation() const { return generation_; }

    // Takes the keyboard; false when another program has it.
    bool begin();
    void note(const TypedKey& key) { typed_.push_back(key); }

    // Both first stop the keyboard (the server keeps later keys back) and
    // read what was typed up to then; `is_combination` leaves presses of the
    // combination out. Then:
    // to the window with the keyboard focus, as sent events that the server
    // queues ahead of the keys it kept back;
    void release_to_focus(const std::function<bool(const TypedKey&)>& is_combination);
    // typed again (XTest), into whatever has the focus.
    void hand_back(const std::function<bool(const TypedKey&)>& is_combination);

private:
    void stop_keyboard_and_collect(const std::function<bool(const TypedKey&)>& is_combination);
    void type_again();
    void end();

    const Connection& x_;
    bool holding_ = false;
    std::uint32_t generation_ = 0;
    std::vector<TypedKey> typed_;
};

} // namespace satzwerk::x11
