#pragma once

#include "core/library/library.h"
#include "core/platform/files.h"
#include "core/platform/user_folders.h"
#include "core/store/config.h"
#include "core/store/config_json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace satzwerk
{

// <settings folder>/team.velmora.satzwerk; nothing when the platform cannot
// name the settings folder. Never creates it.
std::optional<std::filesystem::path> data_folder(const platform::UserFolders& folders);

// Read config.json / library-cache.json from `folder`; nothing when the file
// is missing, unreadable, not UTF-8 or invalid.
std::optional<Config> load_config(const std::filesystem::path& folder);
std::optional<Cache> load_cache(const std::filesystem::path& folder);

// Write the whole file: folder created (0700 on POSIX), a temporary file in
// the same folder flushed to disk and atomically put in place (0600 on
// POSIX). False on any failure; the previous file is then untouched.
bool store_config(const std::filesystem::path& folder, const Config& config);
bool store_cache(const std::filesystem::path& folder, const Cache& cache);
// The same from a library not (yet) held in a Cache record.
bool store_cache(const std::filesystem::path& folder, std::string_view version, const std::vector<Folder>& folders);
// The same from a producer of the file's text, handed to its write function
// in pieces; false also when the producer gives up.
bool store_cache_text(const std::filesystem::path& folder, const platform::FileContent& text);

} // namespace satzwerk
