#pragma once

#include <string>
#include <string_view>

namespace satzwerk::server
{

// `data` as a gzip member (RFC 1952). Throws std::runtime_error when zlib
// fails (out of memory).
std::string gzip(std::string_view data);

// The data of a gzip member. Throws std::runtime_error when it is damaged.
std::string gunzip(std::string_view data);

} // namespace satzwerk::server
