/*
 * Finds the user's home and settings folders. HOME goes before the password database, and
 * XDG_CONFIG_HOME before .config in the home folder. Empty and relative values count as unset, and
 * a folder that cannot be determined stays without a value.
 */
#include "core/platform/user_folders.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace satzwerk::platform
{
namespace
{

std::optional<std::filesystem::path> absolute(const char* value)
{
    if (!value || !*value)
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> home_folder()
{
    if (auto home = absolute(std::getenv("HOME")))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings of `entry` lie in `buffer`, so pw_dir is copied into a path before the buffer
    // goes. A user without an entry gives 0 with `found` null, hence both tests.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return absolute(found->pw_dir);
    return std::nullopt;
}

} // namespace

UserFolders user_folders()
{
    UserFolders folders;
    folders.home = home_folder();
    folders.settings = absolute(std::getenv("XDG_CONFIG_HOME"));
    if (!folders.settings && folders.home)
        folders.settings = *folders.home / ".config";
    return folders;
}

} // namespace satzwerk::platform
