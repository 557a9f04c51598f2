/*
 * Reads the system clock as Unix seconds and formats such seconds as UTC text, independent of the
 * local time zone.
 */
#include "domain/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace satzwerk::server
{

std::int64_t now_seconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_utc(std::int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    // tm counts years from 1900 and months from 0; 0 seconds gives "1970-01-01 00:00:00".
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

} // namespace satzwerk::server
