#pragma once

#include "core/base/outcome.h"
#include "core/platform/shortcut.h"

#include <chrono>
#include <functional>
#include <optional>

namespace satzwerk
{

// Where the keys held back after a press go.
enum class HeldKeys {
    to_focus,  // to the program's window, which has the keyboard focus now
    hand_back, // typed again as the user typed them, into whatever has the focus
};

// The longest the keys typed after a press are held back; then they are
// handed back, so that a window that never comes up swallows none.
inline constexpr std::chrono::milliseconds longest_key_hold{2500};

// One key combination that reaches the program whatever application has the
// keyboard focus.
class GlobalShortcut
{
public:
    virtual ~GlobalShortcut() = default;

    // False where the desktop offers no such thing (Wayland); start() and
    // assign() then fail with the reason.
    virtual bool available() const = 0;

    // Listens from now on; `pressed` runs on a thread of the back-end each
    // time the assigned combination is pressed. Once, before assign().
    virtual Outcome start(std::function<void()> pressed) = 0;

    // Takes `shortcut` for the program in place of the one before; none gives
    // it up. Fails with a German text when the desktop refuses it (another
    // program holds it); nothing is assigned then. Main thread.
    virtual Outcome assign(const std::optional<Shortcut>& shortcut) = 0;

    // From each press on (before `pressed` runs), the keys the user types
    // next are held back where the desktop allows it: the window takes a
    // while to come up, above all the first time, and they would go to the
    // application the user was in or get lost. Off while the program types
    // into another application itself, which must not be caught. On at
    // start. Main thread.
    virtual void hold_keys_after_press(bool on) = 0;

    // Lets the keys held since the last press go, in the order typed and
    // ahead of any typed later; nothing when none are held. Any thread.
    virtual void release_held_keys(HeldKeys where) = 0;
};

// The reason every back-end gives when another program holds the combination.
inline constexpr const char* shortcut_taken_text = "Ein anderes Programm verwendet dieses Tastenkürzel bereits.";

} // namespace satzwerk
