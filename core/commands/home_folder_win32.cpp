/*
 * Asks the Windows shell for the profile folder and frees the returned string on success and
 * failure alike.
 */
#include "core/commands/home_folder.h"

#include <shlobj.h>
#include <windows.h>

namespace satzwerk
{

std::optional<std::filesystem::path> home_folder()
{
    PWSTR path = nullptr;
    std::optional<std::filesystem::path> result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)))
        result = std::filesystem::path(path);
    CoTaskMemFree(path);
    return result;
}

} // namespace satzwerk
