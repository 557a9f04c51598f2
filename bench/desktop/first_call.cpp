/*
 * Prints each of two moments at most once per process. Each has its own flag, set on the first
 * report, so later calls return before reading the clock.
 */
#include "first_call.h"

#include <cstdio>
#include <ctime>

namespace
{

void report(const char* what, bool& done)
{
    if (done)
        return;
    done = true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
}

bool call_seen = false;   // main thread only
bool answer_seen = false; // main thread only

} // namespace

void report_first_call()
{
    report("first-call", call_seen);
}

void report_first_answer()
{
    report("first-answer", answer_seen);
}
