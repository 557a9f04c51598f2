/*
 * Creates folders for the owner alone and replaces files so that a reader finds either the old
 * content or the complete new one. replace_file writes a temporary file beside the target, flushes
 * and closes it, and only then renames it over the target. A failure up to the rename removes the
 * temporary file and leaves the target as it was.
 */
#include "core/platform/files.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace satzwerk::platform
{
namespace
{

constexpr off_t kSendStep = 1024 * 1024;

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                // A signal came before anything was written, so the same bytes are offered again.
                continue;
            }
            return false;
        }
        // write may take fewer bytes than offered; the rest goes out in the next round.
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

bool create_private_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    const auto parent = folder.parent_path();
    // Parents come first. The recursion ends at an existing folder, at the empty parent of a
    // relative path or at the root, which is its own parent.
    if (!parent.empty() && parent != folder && !create_private_folder(parent)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    // Another process may have created the folder since the check above; a plain file of that name
    // still fails.
    return errno == EEXIST && std::filesystem::is_directory(folder, error);
}

bool replace_file(const std::filesystem::path& target, const FileContent& content)
{
    const auto folder = target.parent_path();
    // mkstemp creates the file readable and writable by the owner alone.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Each MB written is sent on to the disk at once, so that the flush at
    // the end waits only for the last of a large content.
    off_t written = 0;
    off_t sent = 0;
    const auto write = [&](std::string_view piece) {
        if (!write_all(fd, piece))
            return false;
        written += static_cast<off_t>(piece.size());
        // With pieces of 700,000 bytes the second one brings the unsent part to 1,400,000, past
        // the step of 1,048,576. The call starts the write-out without waiting for it.
        if (written - sent >= kSendStep) {
            ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
            sent = written;
        }
        return true;
    };
    bool done = produce(content, write) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    done = ::close(fd) == 0 && done;
    done = done && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!done) {
        ::unlink(temp.c_str());
        return false;
    }
    // The target already holds the new content here, so the outcome of this flush does not change
    // the result.
    sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
    return true;
}

} // namespace satzwerk::platform
