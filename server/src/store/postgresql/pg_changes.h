#pragma once

#include "store/postgresql/pg_db.h"
#include "store/store.h"

#include <atomic>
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
class PgChangeFeed
{
public:
    explicit PgChangeFeed(std::string conninfo);
    ~PgChangeFeed();
    PgChangeFeed(const PgChangeFeed&) = delete;
    PgChangeFeed& operator=(const PgChangeFeed&) = delete;

    ChangeSubscription subscribe(ChangeListener listener);

private:
    void run();
    bool listen();
    void dispatch(StoreChange change);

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
    std::thread thread_;
};

} // namespace satzwerk::server
