#pragma once

#include <filesystem>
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

// Puts `bytes` into `target` through a temporary file in the same folder that
// is flushed to disk and then moved over the target in one step, so the
// target holds either the old or the new content. False on any failure.
bool replace_file(const std::filesystem::path& target, std::string_view bytes);

// The whole content of a file; nothing when it cannot be opened or a read
// fails part-way (a folder at the path, an I/O error), never a part of it.
std::optional<std::string> read_file(const std::filesystem::path& path);

} // namespace satzwerk::platform
