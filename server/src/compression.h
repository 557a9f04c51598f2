#pragma once

#include <string>
#include <string_view>

namespace satzwerk::server
{

// `data` as a gzip member (RFC 1952). Throws std::runtime_error when zlib
// fails (out of memory).
std::string gzip(std::string_view data);

} // namespace satzwerk::server
