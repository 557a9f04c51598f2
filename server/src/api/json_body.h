#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk::server
{

// Reads a request body strictly: valid UTF-8 JSON, one object, no key twice
// in one object, nesting within reason. Throws ApiError 400 otherwise.
nlohmann::json parse_json_object(std::string_view body);

// Field readers; a present field of the wrong type throws ApiError 400.
std::optional<std::string> optional_string(const nlohmann::json& object, const char* key);
std::string required_string(const nlohmann::json& object, const char* key);
std::optional<bool> optional_bool(const nlohmann::json& object, const char* key);
// A list of texts; repeated entries are kept once, in first-seen order.
std::optional<std::vector<std::string>> optional_id_list(const nlohmann::json& object, const char* key);

} // namespace satzwerk::server
