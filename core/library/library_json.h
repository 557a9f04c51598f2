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

// Strict readers: nothing is returned for a malformed document (missing
// required field, duplicate own key, wrong type, trailing text, invalid
// UTF-8, nesting beyond a generous limit). Unknown keys are skipped.
std::optional<LibraryResponse> read_library_response(std::string_view json);
// The same while the answer still arrives; nothing as well when the feed
// outgrew its room or ended incomplete.
std::optional<LibraryResponse> read_library_response(TextFeed& feed);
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
