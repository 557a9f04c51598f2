#pragma once

#include "core/window/autostart.h"

#include <filesystem>

namespace satzwerk
{

// Start at login through an XDG autostart entry in <config home>/autostart.
class XdgAutostart : public Autostart
{
public:
    XdgAutostart(std::filesystem::path autostart_folder, std::filesystem::path executable);

    std::string enable() override;
    std::string disable() override;
    std::optional<bool> is_enabled() override;

    // <XDG_CONFIG_HOME or ~/.config>/autostart; nothing without a home.
    static std::optional<std::filesystem::path> default_folder();

private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
};

// The Exec= value that starts `executable` without arguments.
std::string desktop_exec_value(const std::string& executable);

} // namespace satzwerk
