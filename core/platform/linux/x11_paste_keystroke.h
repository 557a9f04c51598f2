#pragma once

#include "core/platform/paste_keystroke.h"

#include <cstddef>
#include <cstdint>

namespace satzwerk
{

// Both open a display connection of their own, so the paste thread never
// shares one with the GUI toolkit. Failures (a closed window, no display) are
// not reported.

// Asks the window manager to activate the window, as a pager does (source
// indication 2, the server's current time), and raises it.
void x11_activate_window(std::uint64_t window);

// Presses and releases Ctrl and V through the XTest extension; returns when
// the server has taken the four events.
void x11_send_paste_keystroke();

// Presses and releases the Left key `count` times (at most max_caret_keys).
void x11_send_caret_back(std::size_t count);

// The paste thread on X11.
class X11PasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override { return true; }
    bool paste_into(std::optional<WindowId> target, std::size_t caret_back, std::function<void()> done) override;
};

} // namespace satzwerk
