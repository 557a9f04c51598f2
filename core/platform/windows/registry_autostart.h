#pragma once

#include "core/platform/autostart.h"

#include <string>

namespace satzwerk
{

// Start at login through the current user's Run key in the registry.
class RegistryAutostart : public Autostart
{
public:
    explicit RegistryAutostart(std::wstring executable);

    Outcome enable() override;
    Outcome disable() override;
    std::optional<bool> is_enabled() override;

private:
    std::wstring command_; // the quoted executable, no arguments
};

} // namespace satzwerk
