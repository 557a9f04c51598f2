#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the settings and cache files need from the file system beyond the
// standard library; each platform has its own implementation file.
namespace satzwerk::platform
{

// Creates `folder` and its missing parents, readable by the user alone where
// the platform has such modes. True when the folder exists afterwards.
bool create_private_folder(const std::filesystem::path& folder);

// Writes one piece of a file's content; false when it could not be written.
using WritePiece = std::function<bool(std::string_view piece)>;
// Hands a file's content to `write` piece by piece, in order; false when a
// write failed or the content cannot be produced.
using FileContent = std::function<bool(const WritePiece& write)>;

// Puts the content into `target` through a temporary file in the same folder
// that is flushed to disk and then moved over the target in one step, so the
// target holds either the old or the new content. False on any failure. A
// large content can be produced in pieces and never held whole.
bool replace_file(const std::filesystem::path& target, const FileContent& content);

// Runs `content`; a producer that throws (out of memory) counts as failed.
inline bool produce(const FileContent& content, const WritePiece& write)
{
    try {
        return content(write);
    } catch (...) {
        return false;
    }
}

inline bool replace_file(const std::filesystem::path& target, std::string_view bytes)
{
    return replace_file(target, [bytes](const WritePiece& write) { return write(bytes); });
}

// The whole content of a file; nothing when it cannot be opened or a read
// fails part-way (a folder at the path, an I/O error), never a part of it.
std::optional<std::string> read_file(const std::filesystem::path& path);

} // namespace satzwerk::platform
