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

// Presses of the Left key sent at most for one insert, and of Backspace.
inline constexpr std::size_t max_caret_keys = 5000;
inline constexpr std::size_t max_erase_keys = 64;

// The keys a paste types besides its combination, as the platform names them.
struct KeysAround {
    std::uint32_t backspace = 0;
    std::size_t erase_before = 0; // Backspace presses before the combination
    std::uint32_t word_end = 0;   // pressed once after the paste; 0: none
    std::uint32_t left = 0;
    std::size_t caret_back = 0; // Left presses after the word end
};

// A paste keystroke in two sends with a pause between them for the target to
// insert the clipboard: `paste` lets the held keys go, presses Backspace
// `erase_before` times (at most max_erase_keys) and types the combination;
// `caret` types the word end, presses `left` `caret_back` times (at most
// max_caret_keys) and presses the held keys again. Without keys after the
// combination `paste` ends with the held keys and `caret` is empty.
struct KeystrokePlan {
    std::vector<KeyEvent> paste;
    std::vector<KeyEvent> caret;
};
KeystrokePlan keystroke_plan(const std::vector<std::uint32_t>& held, const std::vector<std::uint32_t>& modifiers,
                             std::uint32_t key, const KeysAround& around);
KeystrokePlan keystroke_plan(const std::vector<std::uint32_t>& held, const std::vector<std::uint32_t>& modifiers,
                             std::uint32_t key, std::uint32_t left, std::size_t caret_back);

// `events` without those of `key`: the caret part of a plan when the target
// lost the focus during the pause (without the word end and the Left key),
// so that only the held keys go down again.
std::vector<KeyEvent> without_key(std::vector<KeyEvent> events, std::uint32_t key);

} // namespace satzwerk
