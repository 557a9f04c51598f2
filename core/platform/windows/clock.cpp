/*
 * Reads the system clock as local wall time, cut to the minute.
 */
#include "core/platform/clock.h"

#include <windows.h>

namespace satzwerk
{

LocalTime local_now()
{
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

} // namespace satzwerk
