/*
 * Turns JSON text into library records and records back into JSON values. Reading is driven by
 * tables that tie each key to the place its value goes to; strict::read walks the text and fills
 * those places. A failed read returns nothing, so a half-filled record does not leave this code.
 * Writing goes through the to_json overloads, which call each other down the folder tree.
 */
#include "core/library/library_json.h"

#include "core/library/strict_reader.h"

namespace satzwerk
{
namespace
{

using nlohmann::ordered_json;

constexpr strict::Field kCacheFields[] = {
    {"version", true, strict::member_slot<&Cache::version>},
    {"folders", true, strict::member_slot<&Cache::folders>},
};

// Members left out keep the defaults of LibraryResponse: not unchanged, version "null" and no
// folders.
constexpr strict::Field kLibraryResponseFields[] = {
    {"unchanged", false, strict::member_slot<&LibraryResponse::unchanged>},
    {"version", false,
     [](void* object) -> strict::Slot { return strict::VersionText{&static_cast<LibraryResponse*>(object)->version}; }},
    {"folders", false, strict::member_slot<&LibraryResponse::folders>},
};

// An answer whose folders go to a sink once its version has been read.
struct SunkResponse {
    LibraryResponse response;
    FolderSink* sink;
    bool version_read = false;
};

constexpr strict::Field kSunkResponseFields[] = {
    {"unchanged", false,
     [](void* object) -> strict::Slot { return &static_cast<SunkResponse*>(object)->response.unchanged; }},
    {"version", false,
     [](void* object) -> strict::Slot {
         auto* sunk = static_cast<SunkResponse*>(object);
         sunk->version_read = true; // a version given twice fails the whole read
         return strict::VersionText{&sunk->response.version};
     }},
    {"folders", false,
     [](void* object) -> strict::Slot {
         // Decided when the "folders" key is met. If the version came first, the sink is started
         // with it and takes the folders; otherwise they collect in the response, since begin
         // needs a version.
         auto* sunk = static_cast<SunkResponse*>(object);
         if (!sunk->version_read)
             return &sunk->response.folders;
         sunk->sink->begin(sunk->response.version);
         return sunk->sink;
     }},
};

// The string "7" and the number 7 both give 7, and {"a": 1} gives {"a":1}.
template <class Json> std::string version_text_of(const Json& value)
{
    if (value.is_string()) {
        return value.template get_ref<const std::string&>();
    }
    // With the library's default handler, dump throws on text that is not UTF-8; this one puts
    // U+FFFD in its place.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

std::optional<LibraryResponse> read_library_response(std::string_view json)
{
    LibraryResponse response;
    if (!strict::read(json, strict::record(response, kLibraryResponseFields))) {
        return std::nullopt;
    }
    return response;
}

std::optional<LibraryResponse> read_library_response(TextFeed& feed)
{
    LibraryResponse response;
    if (!strict::read(feed, strict::record(response, kLibraryResponseFields))) {
        return std::nullopt;
    }
    return response;
}

std::optional<LibraryResponse> read_library_response(TextFeed& feed, FolderSink& sink)
{
    SunkResponse sunk{{}, &sink};
    if (!strict::read(feed, strict::record(sunk, kSunkResponseFields))) {
        return std::nullopt;
    }
    // A member of a local object is not moved by itself on return; without std::move all folders
    // kept in the response would be copied.
    return std::move(sunk.response);
}

std::optional<Cache> read_cache(std::string_view json)
{
    Cache cache;
    if (!strict::read(json, strict::record(cache, kCacheFields), strict::Mode::lenient)) {
        return std::nullopt;
    }
    return cache;
}

std::optional<std::vector<Folder>> read_folders(std::string_view json)
{
    std::vector<Folder> folders;
    if (!strict::read(json, &folders)) {
        return std::nullopt;
    }
    return folders;
}

std::string version_text(const nlohmann::json& value)
{
    return version_text_of(value);
}

std::string version_text(const nlohmann::ordered_json& value)
{
    return version_text_of(value);
}

ordered_json to_json(const Snippet& snippet)
{
    ordered_json json = ordered_json::object();
    json["id"] = snippet.id;
    json["name"] = snippet.name;
    json["html"] = snippet.html;
    json["text"] = snippet.text;
    if (!snippet.abbreviation.empty()) {
        json["abbreviation"] = snippet.abbreviation;
    }
    return json;
}

ordered_json to_json(const Folder& folder)
{
    // Made an array explicitly, because a default value is null and a folder without snippets
    // would then be written as null instead of [].
    ordered_json snippets = ordered_json::array();
    for (const Snippet& snippet : folder.snippets) {
        snippets.push_back(to_json(snippet));
    }
    ordered_json json = ordered_json::object();
    json["id"] = folder.id;
    json["name"] = folder.name;
    json["snippets"] = std::move(snippets);
    // Calls the list overload, which calls this one for each subfolder; the recursion ends at an
    // empty list.
    json["subfolders"] = to_json(folder.subfolders);
    return json;
}

ordered_json to_json(const std::vector<Folder>& folders)
{
    ordered_json json = ordered_json::array();
    for (const Folder& folder : folders) {
        json.push_back(to_json(folder));
    }
    return json;
}

ordered_json to_json(const Cache& cache)
{
    ordered_json json = ordered_json::object();
    json["version"] = cache.version;
    json["folders"] = to_json(cache.folders);
    return json;
}

} // namespace satzwerk
