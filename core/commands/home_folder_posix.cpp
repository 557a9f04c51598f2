/*
 * Takes the home folder from HOME when that is set and not empty, and otherwise from the user's
 * password entry.
 */
#include "core/commands/home_folder.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace satzwerk
{

std::optional<std::filesystem::path> home_folder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

} // namespace satzwerk
