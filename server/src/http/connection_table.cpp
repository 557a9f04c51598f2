/*
 * Admits connections up to a limit and moves each one's entry between lists that tell whether it
 * may be closed. admit() hands out a Slot, whose calls end in wait(), stop_waiting() and finally
 * leave(). mutex_ guards the count and the lists; move() and note_full() expect it to be held.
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
    // Outlives the lock below: dropping a last reference may destroy the connection and its slot,
    // and leave() takes the same mutex.
    std::shared_ptr<Evictable> victim;
    WaitList::iterator entry;
    {
        std::lock_guard lock(mutex_);
        if (open_ >= limit_) {
            note_full();
            for (WaitList* from : {&waiting_, &known_}) {
                // With a limit of 100, open_ can reach 132. Entries whose connection is gone are
                // moved too and the search goes on.
                while (!victim && !from->empty() && open_ < limit_ + eviction_slack) {
                    victim = from->front().connection.lock();
                    from->front().place = Place::evicted;
                    evicted_.splice(evicted_.end(), *from, from->begin());
                }
            }
            if (!victim) {
                return std::nullopt;
            }
        }
        ++open_;
        entry = busy_.insert(busy_.end(), Waiter{});
    }
    if (victim) {
        victim->evict();
    }
    return Slot(*this, entry);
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

void ConnectionTable::move(WaitList::iterator waiter, Place to)
{
    // Splicing relinks the node, so the slot's iterator stays valid; the old place must be read
    // before it is overwritten.
    list(to).splice(list(to).end(), list(waiter->place), waiter);
    waiter->place = to;
}

void ConnectionTable::leave(WaitList::iterator waiter)
{
    std::lock_guard lock(mutex_);
    list(waiter->place).erase(waiter);
    --open_;
}

void ConnectionTable::wait(WaitList::iterator waiter, std::weak_ptr<Evictable> connection, bool known)
{
    std::lock_guard lock(mutex_);
    if (waiter->connection.expired()) {
        waiter->connection = std::move(connection);
    }
    // Goes to the back even within the same list, so the wait counts anew.
    move(waiter, known ? Place::known : Place::strangers);
}

void ConnectionTable::stop_waiting(WaitList::iterator waiter)
{
    std::lock_guard lock(mutex_);
    move(waiter, Place::busy);
}

} // namespace satzwerk::server
