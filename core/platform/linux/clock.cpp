/*
 * Reads the system clock as local calendar fields; a failed conversion yields a default LocalTime.
 */
#include "core/platform/clock.h"

#include <ctime>

namespace satzwerk
{

LocalTime local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local))
        return {};
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

} // namespace satzwerk
