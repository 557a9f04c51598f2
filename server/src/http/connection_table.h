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
// When it is reached, the connection that has waited longest for its next
// request (idle keep-alive or never sent a complete head) makes room; when
// none waits, the newcomer is refused.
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
    struct Waiter {
        std::weak_ptr<Evictable> connection;
        bool evicted = false; // moved to evicted_, its slot still points at it
    };
    using WaitList = std::list<Waiter>;

    void forget(WaitList::iterator waiter);

    void leave(std::optional<WaitList::iterator>& waiting);
    void wait(std::optional<WaitList::iterator>& waiting, std::weak_ptr<Evictable> connection);
    void stop_waiting(std::optional<WaitList::iterator>& waiting);
    void note_full();

    const std::size_t limit_;
    std::mutex mutex_;
    std::size_t open_ = 0;
    WaitList waiting_; // oldest first
    WaitList evicted_;
    std::optional<std::chrono::steady_clock::time_point> last_full_log_;
};

// One admitted connection's place in the table; gives it back when destroyed.
class ConnectionTable::Slot
{
public:
    explicit Slot(ConnectionTable& table) : table_(&table) {}
    Slot(Slot&& other) noexcept : table_(other.table_), waiting_(other.waiting_) { other.table_ = nullptr; }
    Slot& operator=(Slot&&) = delete;
    ~Slot()
    {
        if (table_) {
            table_->leave(waiting_);
        }
    }

    // The connection waits for a request and may be closed to make room.
    void waiting(std::weak_ptr<Evictable> connection) { table_->wait(waiting_, std::move(connection)); }
    // The connection is busy with a request and keeps its place.
    void busy() { table_->stop_waiting(waiting_); }

private:
    ConnectionTable* table_;
    std::optional<WaitList::iterator> waiting_;
};

} // namespace satzwerk::server
