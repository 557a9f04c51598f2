#pragma once

#include "core/window/autostart.h"

#include <string>

namespace satzwerk
{

// Start at login through the current user's Run key in the registry.
class RegistryAutostart : public Autostart
{
public:
    explicit RegistryAutostart(std::wstring executable);

    std::string enable() override;
    std::string disable() override;
    std::optional<bool> is_enabled() override;

private:
    std::wstring command_; // the quoted executable, no arguments
};

} // namespace satzwerk
