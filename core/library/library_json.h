#pragma once

#include "core/base/json_text.h"
#include "core/library/library.h"
#include "core/library/text_feed.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

// Takes the top-level folders of a library answer one by one as they are
// read, once the answer's version is known, so that they can be put to use
// (written to the cache file) while the rest still arrives.
class FolderSink
{
public:
    virtual ~FolderSink() = default;
    // The answer's version text; the folders follow.
    virtual void begin(std::string_view version) = 0;
    virtual void take(Folder&& folder) = 0;
};

// Strict readers: nothing is returned for a malformed document (missing
// required field, duplicate own key, wrong type, trailing text, invalid
// UTF-8, nesting beyond a generous limit). Unknown keys are skipped.
std::optional<LibraryResponse> read_library_response(std::string_view json);
// The same while the answer still arrives; nothing as well when the feed
// outgrew its room or ended incomplete.
std::optional<LibraryResponse> read_library_response(TextFeed& feed);
// The same, handing the folders to `sink` when the version comes before them
// (as the snippet server sends it): the response's own `folders` then stay
// empty, and whatever the sink took counts only when a response is given.
std::optional<LibraryResponse> read_library_response(TextFeed& feed, FolderSink& sink);
std::optional<Cache> read_cache(std::string_view json);
std::optional<std::vector<Folder>> read_folders(std::string_view json);

// Version text of a JSON value: a string gives its contents, anything else
// its compact JSON text.
std::string version_text(const nlohmann::json& value);
std::string version_text(const nlohmann::ordered_json& value); // keeps the member order

// Complete records in fixed member order; a snippet's abbreviation only when set.
nlohmann::ordered_json to_json(const Snippet& snippet);
nlohmann::ordered_json to_json(const Folder& folder);
nlohmann::ordered_json to_json(const std::vector<Folder>& folders);
nlohmann::ordered_json to_json(const Cache& cache);

} // namespace satzwerk
