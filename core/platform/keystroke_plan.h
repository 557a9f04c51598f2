#pragma once

#include <cstddef>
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

// Presses of the Left key sent at most for one insert.
inline constexpr std::size_t max_caret_keys = 5000;

// A paste keystroke in two sends with a pause between them for the target to
// insert the clipboard: `paste` lets the held keys go and types the
// combination; `caret` presses `left` `caret_back` times (at most
// max_caret_keys) and presses the held keys again. Without caret keys
// `paste` is the whole keystroke_events and `caret` is empty.
struct KeystrokePlan {
    std::vector<KeyEvent> paste;
    std::vector<KeyEvent> caret;
};
KeystrokePlan keystroke_plan(const std::vector<std::uint32_t>& held, const std::vector<std::uint32_t>& modifiers,
                             std::uint32_t key, std::uint32_t left, std::size_t caret_back);

// `events` without those of `key`: the caret part of a plan when the target
// lost the focus during the pause, so that only the held keys go down again.
std::vector<KeyEvent> without_key(std::vector<KeyEvent> events, std::uint32_t key);

} // namespace satzwerk
