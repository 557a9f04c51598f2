/*
 * Keeps the settings and the library cache as two files in the program's own folder. Loading
 * passes a file's bytes to the matching JSON reader; storing first makes sure that the folder
 * exists and then replaces the file. The library is written through store_cache_text, whether it
 * comes from a Cache record, from separate parts or from a caller's own producer.
 */
#include "core/store/files.h"

#include "core/library/library_json.h"
#include "core/library/library_text.h"
#include "core/platform/files.h"

namespace satzwerk
{
namespace
{

// Part of the path on disk: with another value, files already stored would no longer be found.
constexpr std::string_view kAppId = "team.velmora.satzwerk";
constexpr std::string_view kConfigFile = "config.json";
constexpr std::string_view kCacheFile = "library-cache.json";

bool store_file(const std::filesystem::path& folder, std::string_view name, std::string_view bytes)
{
    return platform::create_private_folder(folder) && platform::replace_file(folder / name, bytes);
}

} // namespace

std::optional<std::filesystem::path> data_folder(const platform::UserFolders& folders)
{
    if (!folders.settings) {
        return std::nullopt;
    }
    return *folders.settings / kAppId;
}

// Invalid UTF-8 needs no check of its own: the JSON reader refuses it.
std::optional<Config> load_config(const std::filesystem::path& folder)
{
    auto bytes = platform::read_file(folder / kConfigFile);
    return bytes ? read_config(*bytes) : std::nullopt;
}

std::optional<Cache> load_cache(const std::filesystem::path& folder)
{
    auto bytes = platform::read_file(folder / kCacheFile);
    return bytes ? read_cache(*bytes) : std::nullopt;
}

bool store_config(const std::filesystem::path& folder, const Config& config)
{
    return store_file(folder, kConfigFile, write_config(config));
}

bool store_cache(const std::filesystem::path& folder, const Cache& cache)
{
    return store_cache(folder, cache.version, cache.folders);
}

// Written in pieces: a large library is never held a second time as text.
bool store_cache(const std::filesystem::path& folder, std::string_view version, const std::vector<Folder>& folders)
{
    // The lambda only borrows version and folders, so both must stay alive and unchanged until the
    // call returns.
    return store_cache_text(
        folder, [&](const platform::WritePiece& write) { return write_cache_text(version, folders, write); });
}

bool store_cache_text(const std::filesystem::path& folder, const platform::FileContent& text)
{
    // The producer is not called when the folder cannot be created.
    return platform::create_private_folder(folder) && platform::replace_file(folder / kCacheFile, text);
}

} // namespace satzwerk
