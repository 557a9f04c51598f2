#pragma once

#include "core/platform/paste_keystroke.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace satzwerk
{

// The virtual key that types `character` unshifted in the keyboard layout
// `layout` (an HKL); where that layout has none, the first installed layout
// that has one. None when no layout has it.
std::optional<std::uint16_t> win32_virtual_key_for(wchar_t character, std::uintptr_t layout);

// True when the window's process runs at a higher integrity level than this
// one (an administrator's program): Windows drops our keystrokes there.
bool win32_is_above_us(std::uint64_t window);

// One paste on Windows: restores the target when it is minimised, asks for
// it to become the foreground window, waits until it is, lets the user's
// held modifier keys go, and sends the paste combination for its window
// class in one SendInput call, the Backspace presses of `keys` right before
// it. Then, once the paste has landed and while the target is still in the
// foreground, the word end and the Left presses.
PasteResult win32_paste(std::optional<std::uint64_t> target, const PasteKeys& keys, const PasteCancel& cancel);
inline PasteResult win32_paste(std::optional<std::uint64_t> target, std::size_t caret_back = 0,
                               const PasteCancel& cancel = {})
{
    return win32_paste(target, PasteKeys{.caret_back = caret_back}, cancel);
}

// The paste thread on Windows.
class Win32PasteKeystroke : public PasteKeystroke
{
public:
    bool available() const override { return true; }
    bool paste_into(std::optional<WindowId> target, const PasteKeys& keys, PasteCancel cancel,
                    std::function<void(PasteResult)> done) override;
};

} // namespace satzwerk
