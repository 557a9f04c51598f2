/*
 * Asks the Windows shell for the user's profile and roaming data folders; one that cannot be
 * resolved stays empty without affecting the other.
 */
#include "core/platform/user_folders.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace satzwerk::platform
{
namespace
{

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path)
        folder = std::filesystem::path(path);
    ::CoTaskMemFree(path); // also required after a failure
    return folder;
}

} // namespace

UserFolders user_folders()
{
    // The order must match the members of UserFolders: home, then settings.
    return {known_folder(FOLDERID_Profile), known_folder(FOLDERID_RoamingAppData)};
}

} // namespace satzwerk::platform
