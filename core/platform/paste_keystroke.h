#pragma once

#include "core/platform/foreground_watcher.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace satzwerk
{

// Brings a window to the front and types the paste shortcut into it.
class PasteKeystroke
{
public:
    virtual ~PasteKeystroke() = default;

    // False when keystrokes cannot reach the user's applications: no
    // back-end in this build, or a desktop (Wayland) where the program cannot
    // type into other applications. Inserting then leaves the snippet on the
    // clipboard for the user to paste.
    virtual bool available() const = 0;

    // On a thread of its own: activates `target` when there is one, waits
    // 180 ms, sends the paste keystroke, waits 30 ms and calls `done` there
    // (start_paste_thread does exactly this). With `caret_back` above 0 the
    // keystroke is followed, once the paste has had time to land, by that
    // many presses of the Left key, which put the caret back where the
    // snippet wants it. Returns at once; false when no thread could be
    // started. Failures on the thread are not reported.
    virtual bool paste_into(std::optional<WindowId> target, std::size_t caret_back, std::function<void()> done) = 0;
};

} // namespace satzwerk
