/*
 * Passes word of store changes between servers over PostgreSQL's LISTEN and NOTIFY. A writer sends
 * the name of a StoreChange as the payload; the feed's thread reads it, turns it back into the
 * enum value and calls the listeners one after another on that same thread. One mutex covers the
 * stop flag and another the listener map, so a slow listener holds up further notifications and
 * subscriptions, but not the request to stop.
 */
#include "store/postgresql/pg_changes.h"

#include "log.h"

#include <poll.h>

#include <chrono>
#include <string_view>

namespace satzwerk::server
{

namespace
{

// Indexed by the numeric value of StoreChange, so the order must match the enum. The names are
// also what travels between servers.
constexpr std::string_view names[] = {"sessions", "accounts", "access", "library", "everything"};

std::string_view name_of(StoreChange change)
{
    return names[static_cast<std::size_t>(change)];
}

StoreChange change_named(std::string_view name)
{
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == name) {
            return static_cast<StoreChange>(i);
        }
    }
    return StoreChange::everything; // from a newer server: assume the worst
}

} // namespace

void announce_change(PgDb& db, StoreChange change)
{
    db.exec("SELECT pg_notify($1, $2)", PgParams().text(change_channel).text(name_of(change)));
}

PgChangeFeed::PgChangeFeed(std::string conninfo) : conninfo_(std::move(conninfo))
{
    thread_ = std::thread([this] { run(); });
}

PgChangeFeed::~PgChangeFeed()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    // Only after the join, since until then the thread may still be using the connection.
    PQfinish(conn_);
}

ChangeSubscription PgChangeFeed::subscribe(ChangeListener listener)
{
    std::lock_guard lock(listeners_mutex_);
    const std::uint64_t id = next_listener_++;
    listeners_.emplace(id, std::move(listener));
    return ChangeSubscription([this, id] {
        std::lock_guard lock(listeners_mutex_);
        listeners_.erase(id);
    });
}

void PgChangeFeed::dispatch(StoreChange change)
{
    // The mutex is not recursive: a listener that subscribes or ends a subscription from inside
    // its call would block itself.
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, listener] : listeners_) {
        listener(change);
    }
}

bool PgChangeFeed::listen()
{
    PQfinish(conn_);
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "satzwerk-server", conninfo_.c_str(), nullptr};
    // The final 1 lets dbname hold a whole connection string, whose settings override the two
    // defaults listed before it.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        return false;
    }
    // The channel is a fixed name of ours, not input.
    PGresult* result = PQexec(conn_, (std::string("LISTEN ") + change_channel).c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return ok;
}

void PgChangeFeed::run()
{
    bool heard_before = false;
    bool connected = false;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (!connected) {
            connected = listen();
            if (!connected) {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
                continue;
            }
            if (heard_before) {
                log_line("info", "database_back");
                dispatch(StoreChange::everything);
            }
            heard_before = true;
        }
        // A short wait, so that stopping never takes long; it costs the
        // database nothing.
        pollfd fd{PQsocket(conn_), POLLIN, 0};
        if (::poll(&fd, 1, 250) <= 0) {
            continue;
        }
        if (PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK) {
            log_line("error", "database_lost", {{"detail", "change feed disconnected"}});
            connected = false;
            // Listeners hear `everything` twice per outage: here, and again once LISTEN works,
            // which covers the changes made in between.
            dispatch(StoreChange::everything);
            continue;
        }
        while (PGnotify* note = PQnotifies(conn_)) {
            const StoreChange change = change_named(note->extra ? note->extra : "");
            PQfreemem(note);
            dispatch(change);
        }
    }
}

} // namespace satzwerk::server
