#pragma once

#include "core/base/outcome.h"

#include <optional>

namespace satzwerk
{

// Start at login for the current user, kept by the operating system. The
// entry starts the program's own executable without arguments.
class Autostart
{
public:
    virtual ~Autostart() = default;

    virtual Outcome enable() = 0;
    virtual Outcome disable() = 0;
    // Nothing when the state cannot be read.
    virtual std::optional<bool> is_enabled() = 0;
};

} // namespace satzwerk
