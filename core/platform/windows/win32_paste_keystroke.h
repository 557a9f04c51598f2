#pragma once

#include "core/platform/paste_keystroke.h"

#include <cstddef>
#include <cstdint>

namespace satzwerk
{

// Asks Windows to make the window (an HWND) the foreground window; the
// answer is not checked.
void win32_activate_window(std::uint64_t window);

// Ctrl down, V down, V up, Ctrl up in one SendInput call; the answer is not
// checked. Returns the number of events Windows took.
unsigned win32_send_paste_keystroke();

// Presses and releases the Left key `count` times (at most max_caret_keys)
// in one SendInput call.
void win32_send_caret_back(std::size_t count);

// The paste thread on Windows.
class Win32PasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override { return true; }
    bool paste_into(std::optional<WindowId> target, std::size_t caret_back, std::function<void()> done) override;
};

} // namespace satzwerk
