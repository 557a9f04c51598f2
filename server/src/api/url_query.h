#pragma once

#include <string>
#include <string_view>

namespace satzwerk::server
{

// Percent-decodes a path segment or query value; false on a broken escape.
bool percent_decode(std::string_view in, std::string& out);

// The decoded value of the first `name=` in a query string, else empty.
std::string query_parameter(std::string_view query, std::string_view name);

} // namespace satzwerk::server
