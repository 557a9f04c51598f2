#pragma once

// What a key press wrote in the foreground window, worked out beside the
// application rather than in its place: the modifier keys are followed from
// the key events themselves, and ToUnicodeEx is asked with the flag that
// leaves the keyboard state alone (0x4, Windows 10 1607 and later), so a dead
// key the user pressed is still waiting for the application's own
// translation. A dead key is therefore composed here: its accent joined to
// the next letter in Unicode's composed form, which is what the layouts
// shipped with Windows write; where there is no such letter, Windows writes
// the accent and the letter, and so does this.

#include "core/platform/typing_observer.h"

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace satzwerk::win32
{

// One key as the low-level keyboard hook saw it.
struct KeyEvent {
    DWORD virtual_key = 0;
    DWORD scan_code = 0;
    bool down = true;
};

// What Windows writes for a dead key's accent (its spacing form, as
// ToUnicodeEx reports it) followed by a key that wrote `next`, or that
// wrote the finished result already.
std::wstring compose_dead_key(wchar_t accent, std::wstring_view next);

class Win32TypedKeys
{
public:
    explicit Win32TypedKeys(bool caps_lock_on);

    // The key event in the keyboard layout `layout`: text, backspace or
    // reset; none for a release, a modifier on its own or a dead key
    // waiting for its letter. The window is left for the caller.
    std::optional<TypedInput> key(const KeyEvent& event, HKL layout);

private:
    void follow_modifier(const KeyEvent& event);
    bool held(int virtual_key) const { return (state_[virtual_key] & 0x80) != 0; }

    std::array<bool, 256> down_{}; // the modifier keys held, as the events said
    bool caps_lock_on_ = false;
    std::array<BYTE, 256> state_{}; // as GetKeyboardState would give it
    std::optional<wchar_t> accent_; // a dead key waiting for its letter
};

} // namespace satzwerk::win32
