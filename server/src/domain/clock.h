#pragma once

#include <cstdint>
#include <string>

namespace satzwerk::server
{

// Seconds since 1970 (UTC).
std::int64_t now_seconds();

// "YYYY-MM-DD HH:MM:SS" in UTC.
std::string format_utc(std::int64_t seconds);

} // namespace satzwerk::server
