#pragma once

#include <cstdint>
#include <vector>

namespace satzwerk
{

// One key event of a synthetic keystroke: a key (X11 key code, Windows
// virtual key) going down or up.
struct KeyEvent {
    std::uint32_t key = 0;
    bool down = false;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The events that type `modifiers` + `key` so that the receiving window sees
// exactly that combination although the user still holds the modifier keys
// `held`: those are let go first and pressed again at the end, so that
// nothing is left down that the user does not hold, and what the user holds
// stays held.
std::vector<KeyEvent> keystroke_events(const std::vector<std::uint32_t>& held,
                                       const std::vector<std::uint32_t>& modifiers, std::uint32_t key);

} // namespace satzwerk
