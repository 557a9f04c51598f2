/*
 * Lends out connections: lease() takes an idle one, opens another while the limit allows it, or
 * blocks. The Lease owns its connection and its destructor hands it back through give_back, which
 * wakes one waiter. mutex_ guards idle_ and opened_, and opened_ counts idle, lent and just
 * opening connections alike. A Lease keeps a reference to the pool, so the pool must outlive it.
 */
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace satzwerk::server
{

// Up to `limit` connections, opened when first needed and handed to one
// caller at a time; callers beyond the limit wait for one to come back.
template <typename Connection> class ConnectionPool
{
public:
    using Opener = std::function<std::unique_ptr<Connection>()>;

    class Lease
    {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(pool), connection_(std::move(connection))
        {
        }
        ~Lease() { pool_.give_back(std::move(connection_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() { return *connection_; }

    private:
        ConnectionPool& pool_;
        std::unique_ptr<Connection> connection_;
    };

    // A limit of 0 is raised to 1, since lease() on an empty pool could otherwise wait forever.
    ConnectionPool(std::size_t limit, Opener open) : limit_(limit < 1 ? 1 : limit), open_(std::move(open)) {}

    // A connection opened elsewhere (the first one, used for migrations).
    void add(std::unique_ptr<Connection> connection)
    {
        std::lock_guard lock(mutex_);
        ++opened_;
        idle_.push_back(std::move(connection));
    }

    Lease lease()
    {
        {
            std::unique_lock lock(mutex_);
            available_.wait(lock, [this] { return !idle_.empty() || opened_ < limit_; });
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(connection));
            }
            // Claims the slot under the lock but opens after releasing it, so a slow connect holds
            // up nobody else and two callers cannot both take the last slot.
            ++opened_;
        }
        try {
            return Lease(*this, open_());
        } catch (...) {
            {
                // Returns the claimed slot and wakes a waiter to try in turn; without this each
                // failed open would shrink the pool for good.
                std::lock_guard lock(mutex_);
                --opened_;
            }
            available_.notify_one();
            throw;
        }
    }

private:
    void give_back(std::unique_ptr<Connection> connection)
    {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(std::move(connection));
        }
        available_.notify_one();
    }

    const std::size_t limit_;
    const Opener open_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t opened_ = 0;
};

} // namespace satzwerk::server
