#pragma once

#include "core/base/outcome.h"
#include "core/platform/shortcut.h"

#include <functional>
#include <optional>

namespace satzwerk
{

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
};

// The reason every back-end gives when another program holds the combination.
inline constexpr const char* shortcut_taken_text = "Ein anderes Programm verwendet dieses Tastenkürzel bereits.";

} // namespace satzwerk
