#pragma once

#include "core/platform/autostart.h"

#include <filesystem>

namespace satzwerk
{

// Start at login through an XDG autostart entry in `autostart_folder`
// (<settings folder>/autostart).
class XdgAutostart : public Autostart
{
public:
    XdgAutostart(std::filesystem::path autostart_folder, std::filesystem::path executable);

    Outcome enable() override;
    Outcome disable() override;
    std::optional<bool> is_enabled() override;

private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
};

// The Exec= value that starts `executable` without arguments.
std::string desktop_exec_value(const std::string& executable);

} // namespace satzwerk
