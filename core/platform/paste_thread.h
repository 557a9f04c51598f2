#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace satzwerk
{

// The pause that lets the activated window take the focus before the
// keystroke, and the pause that lets it fetch the clipboard afterwards.
inline constexpr std::chrono::milliseconds wait_before_keystroke{180};
inline constexpr std::chrono::milliseconds wait_after_keystroke{30};
// The pause between the paste keystroke and moving the caret back: the
// application fetches the clipboard and inserts it before the first Left.
inline constexpr std::chrono::milliseconds wait_before_caret_keys{250};
// Presses of the Left key sent at most for one insert.
inline constexpr std::size_t max_caret_keys = 5000;

// Runs one paste on a new thread that nobody waits for: `activate` (when
// given), the first pause, `send_keystroke`, the second pause, then `done`.
// False when no thread can be started; nothing has run then.
bool start_paste_thread(std::function<void()> activate, std::function<void()> send_keystroke,
                        std::function<void()> done);

} // namespace satzwerk
