#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace satzwerk::server
{

// A connection the table may close to make room for a new one.
class Evictable
{
public:
    virtual ~Evictable() = default;
    // Called from any thread; closes the connection on its own executor.
    virtual void evict() = 0;
};

// Counts open connections against a limit below the process's file limit.
// When it is reached, a waiting connection makes room: one that has not yet
// been answered for a signed-in caller (a head still incomplete, a body from
// a stranger still arriving) before an idle one of a known caller, the
// longest-waiting first. When none waits, the newcomer is refused.
class ConnectionTable
{
public:
    explicit ConnectionTable(std::size_t limit) : limit_(limit) {}

    class Slot;
    // A slot for an accepted connection, or none when it must be refused.
    std::optional<Slot> admit();
    std::size_t limit() const { return limit_; }
    std::size_t open();
    // Connections told to make room that have not closed yet.
    bool closing_evicted();

private:
    // Every admitted connection has one entry for as long as it is open,
    // moved between the lists as it waits or works (no allocation per request).
    enum class Place { busy, strangers, known, evicted };
    struct Waiter {
        std::weak_ptr<Evictable> connection;
        Place place = Place::busy; // evicted: moved to evicted_, its slot still points at it
    };
    using WaitList = std::list<Waiter>;

    WaitList& list(Place place)
    {
        switch (place) {
        case Place::busy:
            return busy_;
        case Place::strangers:
            return waiting_;
        case Place::known:
            return known_;
        case Place::evicted:
            break;
        }
        return evicted_;
    }

    void move(WaitList::iterator waiter, Place to);
    void leave(WaitList::iterator waiter);
    void wait(WaitList::iterator waiter, std::weak_ptr<Evictable> connection, bool known);
    void stop_waiting(WaitList::iterator waiter);
    void note_full();

    const std::size_t limit_;
    std::mutex mutex_;
    std::size_t open_ = 0;
    WaitList busy_;    // at work on a request
    WaitList waiting_; // strangers, oldest first
    WaitList known_;   // idle connections of signed-in callers, oldest first
    WaitList evicted_;
    std::optional<std::chrono::steady_clock::time_point> last_full_log_;
};

// One admitted connection's place in the table; gives it back when destroyed.
class ConnectionTable::Slot
{
public:
    Slot(ConnectionTable& table, WaitList::iterator entry) : table_(&table), entry_(entry) {}
    Slot(Slot&& other) noexcept : table_(other.table_), entry_(other.entry_) { other.table_ = nullptr; }
    Slot& operator=(Slot&&) = delete;
    ~Slot()
    {
        if (table_) {
            table_->leave(entry_);
        }
    }

    // The connection waits for a request (or a stranger's body) and may be
    // closed to make room; `known`: its caller was signed in, it goes last.
    void waiting(std::weak_ptr<Evictable> connection, bool known = false)
    {
        table_->wait(entry_, std::move(connection), known);
    }
    // The connection is busy with a request and keeps its place.
    void busy() { table_->stop_waiting(entry_); }

private:
    ConnectionTable* table_;
    WaitList::iterator entry_;
};

} // namespace satzwerk::server
