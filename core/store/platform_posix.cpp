/*
 * Finds the per-user configuration folder, creates folders and replaces files on POSIX systems. A
 * replacement runs in a fixed order: write a temporary file, fsync it, close it, rename it over
 * the target, then fsync the folder. A reader of the target therefore meets either the old bytes
 * or the new ones, not a mixture.
 */
#include "core/store/platform.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace satzwerk::platform
{
namespace
{

std::optional<std::filesystem::path> home_folder()
{
    // An empty HOME counts as unset, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home);
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with `found` still null means the user has no entry. The strings of the entry
    // live in `buffer`, so the path is copied out before it goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // Interrupted before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take only part: if 4 of 10 bytes went out, the next round sends the remaining
        // 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes a rename in `folder` durable.
bool sync_folder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

// The XDG configuration folder: $XDG_CONFIG_HOME when it is an absolute path,
// otherwise ~/.config.
std::optional<std::filesystem::path> roaming_app_data()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        std::filesystem::path path(config);
        if (path.is_absolute()) {
            return path;
        }
    }
    auto home = home_folder();
    if (!home) {
        return std::nullopt;
    }
    return *home / ".config";
}

bool create_private_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    // Creates missing parents first, from the top down. The recursion ends at an existing folder,
    // at an empty parent (relative path) or at the root, which is its own parent.
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !create_private_folder(parent)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    // Another process may have created the folder since the check above; that counts as success,
    // but a plain file of that name does not.
    return errno == EEXIST && std::filesystem::is_directory(folder, error);
}

bool replace_file(const std::filesystem::path& target, std::string_view bytes)
{
    const auto folder = target.parent_path();
    // mkstemp creates the file readable and writable by the owner alone.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool done = write_all(fd, bytes) && ::fsync(fd) == 0;
    // close stands left of && so that the descriptor is released even after a failed write.
    done = ::close(fd) == 0 && done;
    done = done && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!done) {
        ::unlink(temp.c_str());
        return false;
    }
    // A bare file name has an empty parent path, which open would refuse; "." names the same
    // folder.
    sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
    return true;
}

} // namespace satzwerk::platform
