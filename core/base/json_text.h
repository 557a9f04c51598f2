#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace satzwerk
{

// Compact form (events, command answers) and the two-space indented file
// form (no final line feed). Non-ASCII is written as it is; invalid UTF-8 in
// a string becomes U+FFFD instead of an exception.
std::string dump_compact(const nlohmann::ordered_json& value);
std::string dump_indented(const nlohmann::ordered_json& value);

} // namespace satzwerk
