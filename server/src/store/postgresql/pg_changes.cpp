/*
 * Passes change notices between servers through PostgreSQL's LISTEN and NOTIFY, and keeps the
 * change counters fresh. announce_change() sends a change by name; the feed's thread, on a
 * connection of its own, turns each notice back into a StoreChange, calls the listeners and reads
 * the counters again. When that connection fails, the counters are dropped, the listeners hear
 * `everything` and the thread tries to connect again. The connection is used by that thread alone
 * until the destructor has joined it; listeners and counters have locks of their own.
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

// Must follow the order of the StoreChange enumerators, because the two functions below convert by
// index. The names also travel between servers, so renaming one makes older servers read it as
// `everything`.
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

// The counters' row on a connection that also listens, without waiting past
// `deadline`; nothing when the connection failed or the answer is late.
std::optional<ChangeCounters> read_counters(PGconn* conn, std::chrono::steady_clock::time_point deadline)
{
    // One statement reads both tables, so the three numbers come from the same snapshot.
    if (PQsendQuery(conn, "SELECT l.version, r.access, r.accounts FROM library l, revisions r "
                          "WHERE l.id = 1 AND r.id = 1") == 0) {
        return std::nullopt;
    }
    std::optional<ChangeCounters> counters;
    bool failed = false;
    while (true) {
        // PQgetResult() would block while the answer is incomplete, with no regard for the
        // deadline. Notices arriving on this connection also wake poll(), so the time left is
        // worked out anew on each pass.
        while (PQisBusy(conn)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{PQsocket(conn), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0 || PQconsumeInput(conn) == 0) {
                return std::nullopt; // the caller gives the connection up
            }
        }
        // libpq wants results fetched until null before the next query can be sent, so the loop
        // goes on after the row, and also after an error.
        PGresult* result = PQgetResult(conn);
        if (!result) {
            break;
        }
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
            const auto number = [result](int column) { return std::stoll(PQgetvalue(result, 0, column)); };
            counters = ChangeCounters{{number(0), number(1)}, number(2)};
        } else {
            failed = true;
        }
        PQclear(result);
    }
    return failed ? std::nullopt : counters;
}

} // namespace

// pg_notify() is used because NOTIFY itself takes no parameters. Inside a transaction PostgreSQL
// delivers the notice at commit, so nobody hears of a change before it can be read.
void announce_change(PgDb& db, StoreChange change)
{
    db.announcing();
    db.exec("SELECT pg_notify($1, $2)", PgParams().text(change_channel).text(name_of(change)));
}

// The thread starts in the body, when the members are initialised, as run() uses them at once.
PgChangeFeed::PgChangeFeed(std::string conninfo) : conninfo_(std::move(conninfo))
{
    thread_ = std::thread([this] { run(); });
}

// Setting the flag under the mutex keeps the retry wait in run() from missing it. The notify ends
// that wait early but not a poll() or a connection attempt, so the join may take as long as those
// do.
PgChangeFeed::~PgChangeFeed()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    PQfinish(conn_);
}

// The returned handle erases the listener under the same lock that dispatch() holds, so after that
// no call to it is running or will follow. It refers to this feed and must not outlive it.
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

std::optional<ChangeCounters> PgChangeFeed::known_counters() const
{
    return counters_.current(KnownCounters::Clock::now());
}

void PgChangeFeed::forget_counters()
{
    counters_.invalidate();
}

// Returns whether the connection answered, not whether the counters were kept: a reading refused
// because forget_counters() came in between still counts as an answer.
bool PgChangeFeed::refresh_counters()
{
    // Generation and time are both taken before the query: an invalidation during it is then
    // noticed, and the counters never pass for younger than they are.
    const std::uint64_t generation = counters_.generation();
    const auto read_at = KnownCounters::Clock::now();
    const auto counters = read_counters(conn_, read_at + counter_max_age);
    if (!counters) {
        return false;
    }
    counters_read_at_ = read_at;
    counters_.publish(*counters, generation, read_at);
    return true;
}

// Listeners run on the feed's thread with the lock held. They should be quick, and one that
// subscribes or drops a subscription from inside its call would deadlock.
void PgChangeFeed::dispatch(StoreChange change)
{
    std::lock_guard lock(listeners_mutex_);
    for (const auto& [id, listener] : listeners_) {
        listener(change);
    }
}

bool PgChangeFeed::listen()
{
    PQfinish(conn_);
    // `dbname` is expanded as a whole connection string (the 1 below). Later entries win over
    // earlier ones, so a timeout or application name given in `conninfo_` replaces those listed
    // before it.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    // Named apart from the pool's connections, for whoever looks at the database's activity.
    const char* values[] = {"5", "satzwerk-server-changes", conninfo_.c_str(), nullptr};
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
    // Stays false until the first connection succeeds, so that only a reconnection is reported as
    // `everything`.
    bool heard_before = false;
    bool connected = false;
    const auto lost = [&](const char* detail) {
        counters_.invalidate();
        connected = false;
        log_line("error", "database_lost", {{"detail", detail}});
        dispatch(StoreChange::everything);
    };
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (stopping_) {
                return;
            }
        }
        if (!connected) {
            // LISTEN comes before the reading, so a change made after the counters were read still
            // arrives as a notice.
            connected = listen() && refresh_counters();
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
        // Notifications may also have come in while the counters were read:
        // those just read may then predate their change, so read them again.
        bool heard = dispatch_notifications();
        bool due = KnownCounters::Clock::now() - counters_read_at_ >= counter_refresh;
        bool answered = true;
        while (answered && (heard || due)) {
            if (heard) {
                // Only a notice drops the old counters first. When a refresh is merely due, they
                // stay available while the new ones are read.
                counters_.invalidate();
            }
            answered = refresh_counters();
            heard = answered && dispatch_notifications();
            due = false;
        }
        if (!answered) {
            lost("change feed did not answer");
            continue;
        }
        // A short wait, so that stopping never takes long and the counters
        // are read again in time.
        pollfd fd{PQsocket(conn_), POLLIN, 0};
        // The interval's count is handed to poll() as milliseconds. A timeout or an interrupted
        // wait just starts the next round.
        if (::poll(&fd, 1, static_cast<int>(counter_refresh.count())) > 0 &&
            (PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK)) {
            lost("change feed disconnected");
        }
    }
}

// Hands on the notices libpq has already taken in; it does not read from the socket itself. That
// happens in run() after poll(), and in read_counters() while it waits for its answer.
bool PgChangeFeed::dispatch_notifications()
{
    bool heard = false;
    while (PGnotify* note = PQnotifies(conn_)) {
        // Worked out before the note is freed, as `extra` lies in its memory.
        const StoreChange change = change_named(note->extra ? note->extra : "");
        PQfreemem(note);
        dispatch(change);
        heard = true;
    }
    return heard;
}

} // namespace satzwerk::server
