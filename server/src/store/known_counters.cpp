/*
 * Guards the last counters with one mutex and a generation number, so that a reading overtaken by
 * an invalidation is refused: a reader takes the generation, asks the database, then publishes
 * with both.
 */
#include "store/known_counters.h"

namespace satzwerk::server
{

std::uint64_t KnownCounters::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

bool KnownCounters::publish(const ChangeCounters& counters, std::uint64_t generation, Clock::time_point read_at)
{
    std::lock_guard lock(mutex_);
    // A reader that started at generation 4 is refused once an invalidation has made it 5.
    if (generation != generation_) {
        return false;
    }
    counters_ = counters;
    read_at_ = read_at;
    return true;
}

void KnownCounters::invalidate()
{
    std::lock_guard lock(mutex_);
    ++generation_;
    counters_.reset();
}

std::optional<ChangeCounters> KnownCounters::current(Clock::time_point now) const
{
    std::lock_guard lock(mutex_);
    if (max_age_ && now - read_at_ > *max_age_) {
        return std::nullopt;
    }
    return counters_;
}

} // namespace satzwerk::server
