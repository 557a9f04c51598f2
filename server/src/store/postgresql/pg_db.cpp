/*
 * Runs statements over one libpq connection and turns failures into exceptions that tell an
 * unreachable or slow database from a refused statement. PgDb::exec reconnects when needed, passes
 * the statement to run and picks StoreUnavailable or StoreError by the connection's state and the
 * SQLSTATE. Once limit_time has been called, run uses libpq's asynchronous calls with a deadline
 * and drops a connection that misses it. PgTransaction sits on top and reports its end to the
 * connection, which calls its hook if a change was announced. The remaining functions recognise
 * and redact connection URLs and convert bytea.
 */
#include "store/postgresql/pg_db.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <utility>

namespace satzwerk::server
{

namespace
{

std::string sqlstate_of(const PGresult* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

bool connection_lost(const std::string& state)
{
    // 08: connection exception; 57P01..03: the server is shutting down or starting.
    return state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03";
}

// 40001 is a serialization failure and 40P01 a deadlock: the database gave up the work because of
// other transactions, so the same transaction may succeed when run again.
bool worth_retrying(const std::string& state)
{
    return state == "40001" || state == "40P01";
}

// The database did not answer in time: a statement or lock wait hit its
// limit (57014 query_canceled, 55P03 lock_not_available).
bool too_slow(const std::string& state)
{
    return state == "57014" || state == "55P03";
}

// Time limits for serving: the database stops a statement after this long,
// and a connection that has not answered a little later is given up (the
// database may not even be able to say so: a stopped backend).
constexpr int statement_timeout_ms = 3000;
constexpr int lock_timeout_ms = 2000;
constexpr auto answer_timeout = std::chrono::milliseconds(statement_timeout_ms + 1000);

std::string first_line(const char* message)
{
    std::string text = message ? message : "";
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

} // namespace

PgParams& PgParams::text(std::string_view value)
{
    values_.emplace_back(std::string(value));
    return *this;
}

PgParams& PgParams::null()
{
    values_.emplace_back(std::nullopt);
    return *this;
}

// The pointers borrow from values_, so they hold only as long as this object lives unchanged. A
// null pointer is how libpq is told of SQL NULL.
std::vector<const char*> PgParams::pointers() const
{
    std::vector<const char*> result;
    result.reserve(values_.size());
    for (const auto& value : values_) {
        result.push_back(value ? value->c_str() : nullptr);
    }
    return result;
}

// PQcmdTuples answers with text, which is empty for commands that touch no rows (such as BEGIN);
// from_chars then leaves the 0 in place.
std::int64_t PgResult::affected() const
{
    const char* count = PQcmdTuples(result_.get());
    std::int64_t value = 0;
    std::from_chars(count, count + std::strlen(count), value);
    return value;
}

// SQL NULL comes back as an empty string here, as 0 from integer and as false from boolean;
// callers that must tell them apart ask is_null first.
std::string PgResult::text(int row, int column) const
{
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::int64_t PgResult::integer(int row, int column) const
{
    const char* value = PQgetvalue(result_.get(), row, column);
    std::int64_t number = 0;
    std::from_chars(value, value + std::strlen(value), number);
    return number;
}

bool PgResult::boolean(int row, int column) const
{
    return PQgetvalue(result_.get(), row, column)[0] == 't';
}

PgDb::PgDb(std::string conninfo) : conninfo_(std::move(conninfo))
{
    connect();
    if (PQstatus(conn_) != CONNECTION_OK) {
        throw StoreUnavailable(first_line(PQerrorMessage(conn_)));
    }
}

PgDb::~PgDb()
{
    PQfinish(conn_);
}

// Leaves a failed attempt in conn_ for the caller to find through PQstatus. The SET commands
// belong to the session, so each new connection has to get them again.
void PgDb::connect()
{
    PQfinish(conn_);
    // Our defaults first: whatever the connection string says wins.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"3", "satzwerk-server", conninfo_.c_str(), nullptr};
    // The 1 makes libpq expand dbname as a full connection string whose settings replace those of
    // earlier keys: connect_timeout=10 in it beats the 3 given first.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) == CONNECTION_OK) {
        // Notices (such as "relation already exists, skipping") are not news.
        PQclear(run("SET client_min_messages = warning", {}));
        if (time_limits_ && PQstatus(conn_) == CONNECTION_OK) {
            apply_time_limits();
        }
    }
}

void PgDb::limit_time()
{
    time_limits_ = true;
    apply_time_limits();
}

void PgDb::apply_time_limits()
{
    const std::string sql = "SET statement_timeout = " + std::to_string(statement_timeout_ms) +
                            "; SET lock_timeout = " + std::to_string(lock_timeout_ms);
    PQclear(run(sql.c_str(), {}));
}

// True once poll reports anything, an error or hang-up included; the libpq call that follows then
// finds out which. The time left is worked out anew on each round, so a signal (EINTR) cannot
// stretch the deadline.
bool PgDb::wait_for_socket(short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd fd{PQsocket(conn_), events, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// Like PQexec, but gives up after answer_timeout when limits are set: the
// connection is then closed (reopened before the next query) and nothing
// is returned.
PGresult* PgDb::run(const char* sql, const PgParams& params)
{
    const auto values = params.pointers();
    if (!time_limits_) {
        return params.size() == 0
                   ? PQexec(conn_, sql)
                   : PQexecParams(conn_, sql, params.size(), nullptr, values.data(), nullptr, nullptr, 0);
    }
    const int sent = params.size() == 0
                         ? PQsendQuery(conn_, sql)
                         : PQsendQueryParams(conn_, sql, params.size(), nullptr, values.data(), nullptr, nullptr, 0);
    if (!sent) {
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + answer_timeout;
    // With conn_ null PQstatus reports a bad connection, so the next exec reconnects; timed_out_
    // lets exec tell this from the other null returns.
    const auto give_up = [this] {
        PQfinish(conn_);
        conn_ = nullptr;
        timed_out_ = true;
        return nullptr;
    };
    int flushed = 0;
    // PQflush gives 1 while data is still unsent. Input is read in between, since a server blocked
    // on its own output would not take ours.
    while ((flushed = PQflush(conn_)) == 1) {
        if (!wait_for_socket(POLLIN | POLLOUT, deadline) || PQconsumeInput(conn_) == 0) {
            return give_up();
        }
    }
    if (flushed < 0) {
        return nullptr;
    }
    // As PQexec: the last result, or the first that failed.
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!wait_for_socket(POLLIN, deadline)) {
                PQclear(kept);
                return give_up();
            }
            if (PQconsumeInput(conn_) == 0) {
                break;
            }
        }
        PGresult* next = PQgetResult(conn_);
        if (!next) {
            return kept;
        }
        // After an error the remaining results are only drained, so the connection is ready for
        // the next command and the error is what exec sees.
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(next);
            continue;
        }
        PQclear(kept);
        kept = next;
        if (PQstatus(conn_) == CONNECTION_BAD) {
            return kept;
        }
    }
}

bool PgDb::closed_by_server()
{
    // A database that went away while this connection sat idle has sent its
    // goodbye (or just closed the socket); look without waiting.
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) {
        return false;
    }
    return PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK;
}

PgResult PgDb::exec(const char* sql, const PgParams& params)
{
    // An idle connection may have been closed unnoticed. The look is limited to the time outside a
    // transaction, where a new connection loses no earlier statements.
    if (PQstatus(conn_) != CONNECTION_OK || (PQtransactionStatus(conn_) == PQTRANS_IDLE && closed_by_server())) {
        connect();
        if (PQstatus(conn_) != CONNECTION_OK) {
            throw StoreUnavailable("database unreachable: " + first_line(PQerrorMessage(conn_)));
        }
    }
    // Without parameters the text may hold several statements (migrations).
    timed_out_ = false;
    PGresult* raw = run(sql, params);
    if (timed_out_) {
        throw StoreUnavailable("database did not answer in time");
    }
    const auto status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        return PgResult(raw);
    }
    const std::string state = sqlstate_of(raw);
    const std::string message = first_line(raw ? PQresultErrorMessage(raw) : PQerrorMessage(conn_));
    PQclear(raw);
    if (PQstatus(conn_) != CONNECTION_OK || connection_lost(state)) {
        throw StoreUnavailable("database connection lost: " + message);
    }
    if (too_slow(state)) {
        throw StoreUnavailable("database did not answer in time: " + message);
    }
    throw StoreError(message.empty() ? "database error " + state : message, worth_retrying(state));
}

PgTransaction::PgTransaction(PgDb& db, const char* begin) : db_(db)
{
    db_.exec(begin);
}

// Early returns and exceptions end here. ROLLBACK goes through run and not exec, so it neither
// reconnects nor throws StoreUnavailable; transaction_ended follows even when the connection is
// gone.
PgTransaction::~PgTransaction()
{
    if (!done_ && PQstatus(db_.handle()) == CONNECTION_OK) {
        db_.roll_back();
    }
    if (!done_) {
        db_.transaction_ended();
    }
}

void PgDb::transaction_ended()
{
    // The exchange clears the mark first, so the hook runs once per announcing transaction and the
    // next one starts unmarked.
    if (std::exchange(announcing_, false) && announced_change_ended_) {
        announced_change_ended_();
    }
}

void PgDb::roll_back()
{
    PQclear(run("ROLLBACK", {}));
}

void PgTransaction::commit()
{
    try {
        db_.exec("COMMIT");
    } catch (...) {
        // Set before rethrowing so that the destructor neither rolls back nor reports the end a
        // second time.
        done_ = true;
        db_.transaction_ended(); // it may have committed all the same
        throw;
    }
    done_ = true;
    db_.transaction_ended();
}

bool is_postgresql_url(std::string_view db)
{
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

std::string redacted_url(std::string_view url)
{
    std::string text(url);
    const auto scheme = text.find("://");
    if (scheme != std::string::npos) {
        const auto authority = scheme + 3;
        const auto at = text.find('@', authority);
        const auto slash = text.find('/', authority);
        // An @ behind the first slash belongs to the path or query and marks no user part. In
        // u:pw@h, counted from the authority, the colon is at 1 and the @ at 4, so two characters
        // are replaced.
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            const auto colon = text.find(':', authority);
            if (colon != std::string::npos && colon < at) {
                text.replace(colon + 1, at - colon - 1, "***");
            }
        }
    }
    // password=… among the query parameters
    for (auto at = text.find("password="); at != std::string::npos; at = text.find("password=", at + 1)) {
        const auto start = at + std::strlen("password=");
        const auto end = text.find('&', start);
        text.replace(start, (end == std::string::npos ? text.size() : end) - start, "***");
    }
    return text;
}

std::string to_bytea(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string from_bytea(const std::string& text)
{
    // Needs the hex output form, PostgreSQL's default; the escape form is refused. \x0aff has 6
    // characters and gives 2 bytes.
    if (!text.starts_with("\\x") || text.size() % 2 != 0) {
        throw StoreError("history: unexpected bytea form", false);
    }
    const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string out;
    out.reserve(text.size() / 2 - 1);
    for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(nibble(text[i]) << 4 | nibble(text[i + 1]));
    }
    return out;
}

} // namespace satzwerk::server
