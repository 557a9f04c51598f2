#pragma once

namespace satzwerk
{

// A moment on the user's wall clock, to the minute.
struct LocalTime {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
};

} // namespace satzwerk
