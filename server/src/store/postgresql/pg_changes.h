#pragma once

#include "store/known_counters.h"
#include "store/postgresql/pg_db.h"
#include "store/store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace satzwerk::server
{

// The channel every server announces its committed changes on.
constexpr const char* change_channel = "satzwerk_changes";

// Within a write transaction: tells every server listening, once (and only
// if) the transaction commits.
void announce_change(PgDb& db, StoreChange change);

// Waits on its own connection for the changes other servers (and this one)
// announce and hands them to the listeners. When the connection is lost it
// opens it again, once a second at most, and then reports `everything`,
// since changes made meanwhile went unheard.
//
// It also keeps the change counters, read on its own connection right after
// every notification and at least every counter_refresh, and hands them out
// for at most counter_max_age after they were read: a change that nobody
// announced (SQL by hand), or a connection that hangs, is noticed within
// that time. While the connection is lost it has none, and the callers ask
// the database themselves.
class PgChangeFeed
{
public:
    explicit PgChangeFeed(std::string conninfo);
    ~PgChangeFeed();
    PgChangeFeed(const PgChangeFeed&) = delete;
    PgChangeFeed& operator=(const PgChangeFeed&) = delete;

    static constexpr auto counter_refresh = std::chrono::milliseconds(250);
    static constexpr auto counter_max_age = std::chrono::seconds(1);

    ChangeSubscription subscribe(ChangeListener listener);

    std::optional<ChangeCounters> known_counters() const;
    // A change of this process's has just committed (or failed to).
    void forget_counters();

private:
    void run();
    bool listen();
    void dispatch(StoreChange change);
    // Hands every notification received to the listeners; true when there was one.
    bool dispatch_notifications();
    // False when the connection failed or did not answer in time.
    bool refresh_counters();

    const std::string conninfo_;
    PGconn* conn_ = nullptr; // only the feed's thread touches it
    std::mutex mutex_;       // guards stopping_
    std::condition_variable wake_;
    bool stopping_ = false;
    // Held while listeners run, so that ending a subscription waits for a
    // call in progress.
    std::mutex listeners_mutex_;
    std::map<std::uint64_t, ChangeListener> listeners_;
    std::uint64_t next_listener_ = 0;
    KnownCounters counters_{counter_max_age};
    KnownCounters::Clock::time_point counters_read_at_; // only the feed's thread touches it
    std::thread thread_;
};

} // namespace satzwerk::server
