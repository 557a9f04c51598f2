#pragma once

#include <optional>
#include <string>

namespace satzwerk
{

// Start at login for the current user, kept by the operating system. The
// entry starts the program's own executable without arguments.
class Autostart
{
public:
    virtual ~Autostart() = default;

    // Each returns an empty text on success, else a displayable error.
    virtual std::string enable() = 0;
    virtual std::string disable() = 0;
    // Nothing when the state cannot be read.
    virtual std::optional<bool> is_enabled() = 0;
};

} // namespace satzwerk
