/*
 * Creates folders and replaces files through the file system. New content goes into a temporary
 * file beside the target, is flushed to disk and only then moved over the target, so a failure
 * before the move leaves the old file as it was.
 */
#include "core/platform/files.h"

#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace satzwerk::platform
{

// The folder inherits the access rules of the user's profile.
bool create_private_folder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This check decides the result, so a folder that already exists counts as success.
    return std::filesystem::is_directory(folder, error);
}

bool replace_file(const std::filesystem::path& target, const FileContent& content)
{
    // One temporary name per thread, so that two writers never share one.
    std::filesystem::path temp = target;
    temp += L"." + std::to_wstring(::GetCurrentThreadId()) + L".tmp";

    const HANDLE file =
        ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool done = produce(content, [file](std::string_view bytes) {
        while (!bytes.empty()) {
            // WriteFile takes a 32-bit length, so larger blocks go out in pieces of at most 1 GiB.
            const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (::WriteFile(file, bytes.data(), chunk, &written, nullptr) == FALSE || written == 0)
                return false;
            bytes.remove_prefix(written);
        }
        return true;
    });
    done = done && ::FlushFileBuffers(file) != FALSE;
    // CloseHandle stands first so that it also runs after a failure; the file was opened without
    // sharing and must be closed before the move.
    done = ::CloseHandle(file) != FALSE && done;
    done = done &&
           ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!done) {
        ::DeleteFileW(temp.c_str());
    }
    return done;
}

} // namespace satzwerk::platform
