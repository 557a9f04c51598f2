#pragma once

#include "core/platform/paste_keystroke.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace satzwerk
{

// One paste on X11, on a display connection of its own so the paste thread
// never shares one with the GUI toolkit: asks the window manager to activate
// the target (as a pager does), waits until it is the active window, lets
// the user's held modifier keys go, and types the paste combination for the
// target's window class with the keys of the layout the user types with.
// Backspace presses of `keys` go right before the combination; then, once
// the paste has landed and while the target is still the active window, the
// word end and the Left presses.
PasteResult x11_paste(std::optional<std::uint64_t> target, const PasteKeys& keys, const PasteCancel& cancel);
inline PasteResult x11_paste(std::optional<std::uint64_t> target, std::size_t caret_back = 0,
                             const PasteCancel& cancel = {})
{
    return x11_paste(target, PasteKeys{.caret_back = caret_back}, cancel);
}

// The paste thread on X11.
class X11PasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override { return true; }
    bool paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                    std::function<void(PasteResult)> done) override;
};

} // namespace satzwerk
