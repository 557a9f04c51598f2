#pragma once

#include "core/base/outcome.h"
#include "core/platform/foreground_watcher.h"

#include <functional>
#include <string>

namespace satzwerk
{

// One key the user pressed in any application, as the observer understood it.
struct TypedInput {
    enum class Kind {
        text,      // `text` holds what the key wrote (UTF-8), with the shift level, AltGr and dead keys applied
        backspace, // the last character was taken back
        reset,     // a click, a navigation key, a Ctrl/Alt/Super combination: what came before is no word any more
    };
    Kind kind = Kind::text;
    std::string text;
    WindowId window = 0;     // the window that had the keyboard focus; 0 when unknown
    bool own_window = false; // that window is one of this program's
};

// Watches what the user types everywhere, without taking or delaying a key.
// It reports every key it sees; telling the user's keys from the ones the
// program sends itself is up to whoever listens.
class TypingObserver
{
public:
    virtual ~TypingObserver() = default;

    // False where this desktop does not let a program watch the keyboard
    // (Wayland, an X server without the extension, no hook); start() then
    // fails with the reason.
    virtual bool available() const = 0;

    // Watches from now on; `typed` runs on a thread of the back-end for each
    // key and must return quickly. Once, or again after stop() (the user
    // switches it off and on, signs out and in).
    virtual Outcome start(std::function<void(const TypedInput&)> typed) = 0;

    // Stops watching; `typed` is not called after stop() returns.
    virtual void stop() = 0;
};

} // namespace satzwerk
