#pragma once

#include "core/base/local_time.h"

namespace satzwerk
{

// The current date and time in the user's time zone.
LocalTime local_now();

} // namespace satzwerk
