/*
 * Admits connections up to a limit and, once it is reached, picks a waiting one to close. A
 * waiting connection has an entry in one of three lists and its slot holds an iterator to that
 * entry, so moves and removals happen under the one mutex. The open count drops when a slot is
 * destroyed, not at eviction.
 */
#include "http/connection_table.h"

#include "log.h"

#include <string>

namespace satzwerk::server
{

namespace
{

// Evicted connections close a moment later; until then this many more may be open.
constexpr std::size_t eviction_slack = 32;
constexpr auto full_log_interval = std::chrono::minutes(1);

} // namespace

std::optional<ConnectionTable::Slot> ConnectionTable::admit()
{
    std::shared_ptr<Evictable> victim;
    {
        std::lock_guard lock(mutex_);
        if (open_ >= limit_) {
            note_full();
            for (WaitList* from : {&waiting_, &known_}) {
                // An entry whose connection is already gone yields no victim, and the search goes
                // on. With a limit of 100, nothing more is evicted once 132 are open.
                while (!victim && !from->empty() && open_ < limit_ + eviction_slack) {
                    victim = from->front().connection.lock();
                    from->front().place = Place::evicted;
                    // Splicing keeps the slot's iterator valid; place is changed along with it so
                    // that forget() erases from the right list.
                    evicted_.splice(evicted_.end(), *from, from->begin());
                }
            }
            if (!victim) {
                return std::nullopt;
            }
        }
        ++open_;
    }
    if (victim) {
        // Called after the lock is released, so the table is not blocked while the connection
        // reacts.
        victim->evict();
    }
    return Slot(*this);
}

std::size_t ConnectionTable::open()
{
    std::lock_guard lock(mutex_);
    return open_;
}

bool ConnectionTable::closing_evicted()
{
    std::lock_guard lock(mutex_);
    return !evicted_.empty();
}

void ConnectionTable::note_full()
{
    const auto now = std::chrono::steady_clock::now();
    if (last_full_log_ && now - *last_full_log_ < full_log_interval) {
        return;
    }
    last_full_log_ = now;
    log_line("warn", "connection_limit_reached", {{"limit", std::to_string(limit_)}});
}

void ConnectionTable::forget(WaitList::iterator waiter)
{
    list(waiter->place).erase(waiter);
}

void ConnectionTable::leave(std::optional<WaitList::iterator>& waiting)
{
    std::lock_guard lock(mutex_);
    if (waiting) {
        forget(*waiting);
        waiting.reset();
    }
    --open_;
}

void ConnectionTable::wait(std::optional<WaitList::iterator>& waiting, std::weak_ptr<Evictable> connection, bool known)
{
    std::lock_guard lock(mutex_);
    if (waiting) {
        forget(*waiting);
    }
    const Place place = known ? Place::known : Place::strangers;
    auto& to = list(place);
    waiting = to.insert(to.end(), Waiter{std::move(connection), place});
}

void ConnectionTable::stop_waiting(std::optional<WaitList::iterator>& waiting)
{
    std::lock_guard lock(mutex_);
    if (waiting) {
        forget(*waiting);
        waiting.reset();
    }
}

} // namespace satzwerk::server
