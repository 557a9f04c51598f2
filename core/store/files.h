#pragma once

#include "core/library/library.h"
#include "core/store/config.h"

#include <filesystem>
#include <optional>
#include <string>

namespace satzwerk
{

// <roaming application data>/team.velmora.satzwerk; nothing when the
// platform cannot name the folder. Never creates it.
std::optional<std::filesystem::path> data_folder();

std::optional<Config> read_config(std::string_view json);
std::string write_config(const Config& config); // the exact file bytes

// Read config.json / library-cache.json from `folder`; nothing when the file
// is missing, unreadable, not UTF-8 or invalid.
std::optional<Config> load_config(const std::filesystem::path& folder);
std::optional<Cache> load_cache(const std::filesystem::path& folder);

// Write the whole file: folder created (0700 on POSIX), a temporary file in
// the same folder flushed to disk and atomically put in place (0600 on
// POSIX). False on any failure; the previous file is then untouched.
bool store_config(const std::filesystem::path& folder, const Config& config);
bool store_cache(const std::filesystem::path& folder, const Cache& cache);

} // namespace satzwerk
