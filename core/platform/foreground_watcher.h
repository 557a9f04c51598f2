#pragma once

#include "core/base/outcome.h"

#include <cstdint>
#include <optional>

namespace satzwerk
{

// A top-level window as the platform names it (an X11 window, an HWND).
using WindowId = std::uint64_t;

// Remembers the last foreground window that belongs to another application:
// the window an insert goes into.
class ForegroundWatcher
{
public:
    virtual ~ForegroundWatcher() = default;

    // False when this build has no watcher for the desktop; start() then
    // fails and there is never a target.
    virtual bool available() const = 0;

    virtual Outcome start() = 0;

    // The remembered window; nothing before the first foreign window was seen.
    // Any thread.
    virtual std::optional<WindowId> target() const = 0;
};

} // namespace satzwerk
