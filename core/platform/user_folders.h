#pragma once

#include <filesystem>
#include <optional>

namespace satzwerk::platform
{

// The current user's folders, resolved once at start. Each is absolute or
// missing when the platform cannot name it.
struct UserFolders {
    std::optional<std::filesystem::path> home;     // home (profile) folder
    std::optional<std::filesystem::path> settings; // roaming application data: $XDG_CONFIG_HOME, ~/.config, %APPDATA%
};

// Linux: home is $HOME, else the password database; settings is
// $XDG_CONFIG_HOME when absolute, else <home>/.config.
// Windows: the known folders Profile and RoamingAppData.
UserFolders user_folders();

} // namespace satzwerk::platform
