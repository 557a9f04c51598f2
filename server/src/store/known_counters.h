#pragma once

#include "store/records.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace satzwerk::server
{

// The store's change counters as last read from the database, for as long as
// nothing says they moved since, so that a poll need not ask the database.
// Whoever learns of a change calls invalidate(); a reader publishes what it
// read only when nothing was invalidated since it took generation() before
// reading. With a maximum age, counters older than that are not handed out
// (a change that nobody announced is then read within that time).
class KnownCounters
{
public:
    using Clock = std::chrono::steady_clock;

    explicit KnownCounters(std::optional<Clock::duration> max_age = std::nullopt) : max_age_(max_age) {}

    std::uint64_t generation() const;
    // True when the counters were kept (nothing invalidated them meanwhile).
    bool publish(const ChangeCounters& counters, std::uint64_t generation, Clock::time_point read_at);
    void invalidate();
    std::optional<ChangeCounters> current(Clock::time_point now) const;

private:
    const std::optional<Clock::duration> max_age_;
    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::optional<ChangeCounters> counters_;
    Clock::time_point read_at_;
};

} // namespace satzwerk::server
