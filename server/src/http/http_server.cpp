#include "http/http_server.h"

#include "http/body_budget.h"
#include "http/connection_table.h"
#include "http/event_loops.h"
#include "http/growing_body.h"
#include "http/response_head.h"
#include "http/work_pool.h"
#include "log.h"
#include "memory_file.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <thread>
#include <vector>

namespace satzwerk::server
{

namespace
{

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

constexpr auto idle_timeout = std::chrono::seconds(60);
constexpr auto drain_timeout = std::chrono::seconds(5);
constexpr auto stop_grace = std::chrono::seconds(5);
// How long a new connection may wait for evicted ones to close.
constexpr auto eviction_wait = std::chrono::milliseconds(100);
constexpr std::size_t header_limit = 16 * 1024;
// Unparsed input held per connection: a head, or one piece of a body. It also
// bounds a chunked body's trailer, which the parser would otherwise gather
// without limit.
constexpr std::size_t read_buffer_limit = 32 * 1024;
constexpr std::string_view continue_line = "HTTP/1.1 100 Continue\r\n\r\n";
// A stranger's body (before the database has vouched for the caller) must
// be complete this soon; its connection counts as waiting meanwhile.
constexpr auto stranger_body_timeout = std::chrono::seconds(10);
// Sign-in, password changes and calls without a body.
constexpr std::size_t small_body = 8 * 1024;
// An administrator's change other than a library save (a department's shares).
constexpr std::size_t admin_change_body = 4 * 1024 * 1024;
// After a body this large, freed memory is handed back to the system.
constexpr std::size_t large_body_trim = 1024 * 1024;
// What a refused TLS connection still reads of an unwanted body.
constexpr std::size_t tls_drain_limit = 32 * 1024 * 1024;
// Requests that waited this long for a database thread are answered 503.
constexpr auto store_max_wait = std::chrono::seconds(2);
constexpr std::size_t store_queue_per_thread = 64;

// Written straight into a connection beyond the limit, then closed.
const std::string& refused_connection()
{
    static const std::string text = [] {
        const std::string body =
            R"({"error":"Der Server ist gerade ausgelastet. Bitte gleich noch einmal versuchen."})";
        return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
               "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }();
    return text;
}

struct Shared {
    Shared(const HttpServerSettings& settings, HttpCallbacks callbacks, std::size_t connection_limit)
        : settings(settings), callbacks(std::move(callbacks)), budget(settings.body_memory),
          connections(connection_limit)
    {
    }

    HttpServerSettings settings;
    HttpCallbacks callbacks;
    BodyBudget budget;
    ConnectionTable connections;
    std::unique_ptr<WorkPool> store_pool; // set while the server runs
    std::unique_ptr<WorkPool> slow_pool;
};

std::string client_address(const HttpServerSettings& settings, const std::string& peer,
                           const http::request<GrowingStringBody>& req)
{
    if (!settings.trust_proxy) {
        return peer;
    }
    const auto forwarded = req["X-Forwarded-For"];
    if (forwarded.empty()) {
        return peer;
    }
    // The proxy appends the address it saw last; earlier entries are the client's word.
    const auto comma = forwarded.rfind(',');
    std::string last(comma == beast::string_view::npos ? forwarded : forwarded.substr(comma + 1));
    const auto first = last.find_first_not_of(' ');
    const auto end = last.find_last_not_of(' ');
    return first == std::string::npos ? peer : last.substr(first, end - first + 1);
}

bool is_http_error(const beast::error_code& ec)
{
    return ec.category() == beast::error_code(http::error::bad_target).category() && ec != http::error::partial_message;
}

// RFC 9112: a request whose framing we do not understand is refused, or its
// body would be read as the next request. Only one final "chunked" is known.
bool transfer_encoding_understood(const http::request<GrowingStringBody>& req)
{
    const auto count = req.count(http::field::transfer_encoding);
    if (count == 0) {
        return true;
    }
    if (count > 1) {
        return false;
    }
    std::string_view value = req[http::field::transfer_encoding];
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    return beast::iequals(value, "chunked");
}

HttpResponse answer(const Shared& shared, const HttpRequest& request)
{
    try {
        return shared.callbacks.handler(request);
    } catch (const std::exception& error) {
        log_line("error", "handler_failed", {{"path", request.path}, {"detail", error.what()}});
    } catch (...) {
        log_line("error", "handler_failed", {{"path", request.path}});
    }
    return shared.callbacks.error_handler(Refusal::failed, request.client_address);
}

std::optional<HttpResponse> answer_from_memory(const Shared& shared, const HttpRequest& request)
{
    if (!shared.callbacks.memory_answer) {
        return std::nullopt;
    }
    try {
        return shared.callbacks.memory_answer(request);
    } catch (const std::exception& error) {
        log_line("error", "handler_failed", {{"path", request.path}, {"detail", error.what()}});
    }
    return std::nullopt; // the database pool answers it then
}

// Parsing a large body leaves many small blocks behind; hand the pages back.
void return_parsing_memory(std::size_t body_size)
{
    if (body_size >= large_body_trim) {
        ::malloc_trim(0);
    }
}

// Shared by plain and TLS connections; Derived provides stream(), do_eof().
template <class Derived> class Session : public Evictable
{
public:
    Session(std::shared_ptr<Shared> shared, ConnectionTable::Slot slot, std::string peer)
        : shared_(std::move(shared)), slot_(std::move(slot)), peer_(std::move(peer)), body_share_(shared_->budget)
    {
    }

    void evict() override
    {
        net::post(derived().stream().get_executor(), [weak = std::weak_ptr(derived().shared_from_this())] {
            if (auto self = weak.lock()) {
                beast::get_lowest_layer(self->stream()).close();
            }
        });
    }

protected:
    Derived& derived() { return static_cast<Derived&>(*this); }
    void mark_waiting() { slot_.waiting(derived().weak_from_this(), known_caller_); }
    // A refused request's body that has not been read yet.
    bool body_unread() const { return parser_ && !parser_->is_done(); }

    void do_read()
    {
        parser_.emplace();
        parser_->header_limit(header_limit);
        // The route's own limit is set once the head is in; the parser checks
        // an announced length against this one while it reads the head.
        parser_->body_limit(std::max(shared_->settings.max_body, shared_->settings.max_anonymous_body));
        mark_waiting();
        beast::get_lowest_layer(derived().stream()).expires_after(idle_timeout);
        http::async_read_header(derived().stream(), buffer_, *parser_,
                                beast::bind_front_handler(&Session::on_header, derived().shared_from_this()));
    }

private:
    void on_header(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::end_of_stream) {
            return derived().do_eof();
        }
        if (ec == http::error::body_limit) {
            return refuse(Refusal::too_large);
        }
        if (is_http_error(ec) || ec == http::error::buffer_overflow) {
            return refuse(Refusal::unreadable);
        }
        if (ec) {
            return; // timeout, reset, TLS failure, eviction: nothing left to answer
        }
        const auto& req = parser_->get();
        if (!transfer_encoding_understood(req)) {
            return refuse(Refusal::unreadable);
        }
        head_ = {};
        head_.method = std::string(req.method_string());
        const std::string_view target(req.target());
        const auto question = target.find('?');
        head_.path = std::string(target.substr(0, question));
        if (question != std::string_view::npos) {
            head_.query = std::string(target.substr(question + 1));
        }
        head_.authorization = std::string(req[http::field::authorization]);
        head_.accept_encoding = std::string(req[http::field::accept_encoding]);
        head_.client_address = client_address(shared_->settings, peer_, req);
        header_fields_ = static_cast<std::size_t>(std::distance(req.begin(), req.end()));

        const auto& settings = shared_->settings;
        const auto& callbacks = shared_->callbacks;
        plan_ = callbacks.planner ? callbacks.planner(head_) : RequestPlan{};
        const std::size_t anonymous = std::min(settings.max_anonymous_body, settings.max_body);
        const std::size_t ordinary = plan_.body == BodySize::small ? std::min(small_body, anonymous) : anonymous;
        const std::size_t large = plan_.body == BodySize::library_save ? settings.max_body
                                  : plan_.body == BodySize::ordinary   ? std::min(admin_change_body, settings.max_body)
                                                                       : ordinary;
        const bool chunked = parser_->chunked();
        const std::uint64_t declared = parser_->content_length().value_or(0);
        if (large <= ordinary || (!chunked && declared <= ordinary) || !callbacks.large_body_check) {
            return go_on_with_body(ordinary, false);
        }
        // Whether this caller may send more is the database's to say.
        slot_.busy();
        auto check = [self = derived().shared_from_this(), ordinary, large] {
            const bool allowed = self->shared_->callbacks.large_body_check(self->head_);
            net::post(self->stream().get_executor(),
                      [self, ordinary, large, allowed] { self->go_on_with_body(allowed ? large : ordinary, allowed); });
        };
        auto late = [self = derived().shared_from_this()] {
            net::post(self->stream().get_executor(), [self] { self->refuse(Refusal::database_late); });
        };
        if (!shared_->store_pool->try_post(std::move(check), std::move(late))) {
            refuse(Refusal::busy);
        }
    }

    void go_on_with_body(std::size_t limit, bool trusted)
    {
        const bool chunked = parser_->chunked();
        const std::uint64_t declared = parser_->content_length().value_or(0);
        if (!chunked && declared > limit) {
            return refuse(Refusal::too_large);
        }
        parser_->body_limit(limit);
        // A stranger's body must arrive soon, and its connection may make
        // room for others meanwhile; a known caller's large save may take longer.
        if (trusted || parser_->is_done()) {
            slot_.busy();
        } else {
            mark_waiting();
        }
        body_deadline_ = std::chrono::steady_clock::now() + (trusted ? idle_timeout : stranger_body_timeout);
        if (beast::iequals(parser_->get()[http::field::expect], "100-continue") && (chunked || declared > 0)) {
            beast::get_lowest_layer(derived().stream()).expires_at(body_deadline_);
            return net::async_write(derived().stream(), net::buffer(continue_line.data(), continue_line.size()),
                                    [self = derived().shared_from_this()](beast::error_code write_ec, std::size_t) {
                                        if (!write_ec) {
                                            self->read_body();
                                        }
                                    });
        }
        read_body();
    }

    void read_body()
    {
        if (parser_->is_done()) {
            return on_body();
        }
        beast::get_lowest_layer(derived().stream()).expires_at(body_deadline_);
        http::async_read_some(derived().stream(), buffer_, *parser_,
                              beast::bind_front_handler(&Session::on_body_piece, derived().shared_from_this()));
    }

    void on_body_piece(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::body_limit) {
            return refuse(Refusal::too_large);
        }
        if (is_http_error(ec) || ec == http::error::buffer_overflow) {
            return refuse(Refusal::unreadable);
        }
        if (ec) {
            return;
        }
        if (!body_share_.grow_to(parser_->get().body().capacity())) {
            log_line("warn", "body_memory_exhausted", {{"client", head_.client_address}});
            return refuse(Refusal::busy);
        }
        read_body();
    }

    void on_body()
    {
        slot_.busy();
        auto& req = parser_->get();
        // Fields after a chunked body (a trailer): nothing here needs them.
        if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) != header_fields_) {
            return refuse(Refusal::unreadable);
        }
        HttpRequest request = std::move(head_);
        request.body = std::move(req.body());
        const bool keep_alive = req.keep_alive();
        parser_.reset();
        with_token_ = !request.authorization.empty();

        switch (plan_.lane) {
        case Lane::at_once:
            return finish(answer(*shared_, request), keep_alive);
        case Lane::store:
            if (auto response = answer_from_memory(*shared_, request)) {
                return finish(std::move(*response), keep_alive);
            }
            return on_store_pool([self = derived().shared_from_this(), request = std::move(request),
                                  keep_alive]() mutable { self->answer_on_pool(std::move(request), keep_alive); },
                                 keep_alive);
        case Lane::hashing:
            return on_store_pool([self = derived().shared_from_this(), request = std::move(request),
                                  keep_alive]() mutable { self->admit_to_hashing(std::move(request), keep_alive); },
                                 keep_alive);
        }
    }

    // Runs on a pool thread; the answer goes back to the connection's own.
    void answer_on_pool(HttpRequest request, bool keep_alive)
    {
        HttpResponse response = answer(*shared_, request);
        const std::size_t body_size = request.body.size();
        request = {};
        return_parsing_memory(body_size);
        net::post(derived().stream().get_executor(),
                  [self = derived().shared_from_this(), response = std::move(response), keep_alive]() mutable {
                      self->finish(std::move(response), keep_alive);
                  });
    }

    template <class Job> void on_store_pool(Job job, bool keep_alive)
    {
        auto late = [self = derived().shared_from_this(), keep_alive] {
            self->answer_later(Refusal::database_late, keep_alive);
        };
        if (!shared_->store_pool->try_post(std::move(job), std::move(late))) {
            finish(shared_->callbacks.error_handler(Refusal::busy, peer_), keep_alive);
        }
    }

    // On the database pool: the cheap checks (throttle, session) come before
    // a request may take one of the few places with the hashing threads.
    void admit_to_hashing(HttpRequest request, bool keep_alive)
    {
        HashingAdmission admission;
        if (shared_->callbacks.hashing_check) {
            admission = shared_->callbacks.hashing_check(request);
        }
        if (admission.answer) {
            net::post(derived().stream().get_executor(),
                      [self = derived().shared_from_this(), response = std::move(*admission.answer),
                       keep_alive]() mutable { self->finish(std::move(response), keep_alive); });
            return;
        }
        const auto lane = admission.first ? WorkPool::Lane::first : WorkPool::Lane::normal;
        auto job = [self = derived().shared_from_this(), request = std::move(request), keep_alive]() mutable {
            self->answer_on_pool(std::move(request), keep_alive);
        };
        if (!shared_->slow_pool->try_post(std::move(job), {}, lane, admission.group)) {
            answer_later(Refusal::busy, keep_alive);
        }
    }

    void answer_later(Refusal refusal, bool keep_alive)
    {
        net::post(derived().stream().get_executor(), [self = derived().shared_from_this(), refusal, keep_alive] {
            self->finish(self->shared_->callbacks.error_handler(refusal, self->peer_), keep_alive);
        });
    }

    void finish(HttpResponse response, bool keep_alive)
    {
        body_share_.reset();
        // A caller who got an answer for a token is known: their idle
        // connection is the last to make room for others.
        if (with_token_ && response.status < 400) {
            known_caller_ = true;
        }
        send(std::move(response), keep_alive);
    }

    void refuse(Refusal refusal)
    {
        body_share_.reset();
        send(shared_->callbacks.error_handler(refusal, peer_), false);
    }

    void send(HttpResponse response, bool keep_alive)
    {
        body_ = std::move(response.body);
        shared_body_ = std::move(response.shared_body);
        const std::string& body = shared_body_ ? *shared_body_ : body_;
        write_response_head(head_out_, response, body.size(), keep_alive);
        if constexpr (Derived::sends_files) {
            if (response.file_body && response.file_body->size() == body.size()) {
                return derived().send_with_file(std::move(response.file_body), keep_alive);
            }
        }
        // A shared body is sent from its one buffer, never copied.
        const std::array<net::const_buffer, 2> pieces{net::buffer(head_out_), net::buffer(body)};
        beast::get_lowest_layer(derived().stream()).expires_after(idle_timeout);
        net::async_write(derived().stream(), pieces,
                         beast::bind_front_handler(&Session::on_write, derived().shared_from_this(), keep_alive));
    }

protected:
    const std::string& answer_head() const { return head_out_; }

    void on_write(bool keep_alive, beast::error_code ec, std::size_t)
    {
        body_.clear();
        shared_body_.reset();
        if (ec) {
            return;
        }
        if (!keep_alive) {
            return derived().do_eof();
        }
        do_read();
    }

private:
    std::shared_ptr<Shared> shared_;
    ConnectionTable::Slot slot_;
    std::string peer_;
    beast::flat_buffer buffer_{read_buffer_limit};
    std::optional<http::request_parser<GrowingStringBody>> parser_;
    HttpRequest head_;
    RequestPlan plan_;
    std::size_t header_fields_ = 0;
    std::chrono::steady_clock::time_point body_deadline_;
    BodyBudget::Share body_share_;
    bool with_token_ = false;
    bool known_caller_ = false;
    std::string head_out_; // the answer's head, kept for its capacity
    std::string body_;
    std::shared_ptr<const std::string> shared_body_;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession>
{
public:
    PlainSession(tcp::socket&& socket, std::shared_ptr<Shared> shared, ConnectionTable::Slot slot, std::string peer)
        : Session(std::move(shared), std::move(slot), std::move(peer)), stream_(std::move(socket))
    {
    }

    void start()
    {
        // Waiting from the moment it is accepted: until its loop gets to it,
        // it may make room for others like any idle connection.
        mark_waiting();
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&PlainSession::do_read, shared_from_this()));
    }

    beast::tcp_stream& stream() { return stream_; }

    static constexpr bool sends_files = true;

    // The answer by the kernel straight from the file's pages (the head from
    // its buffer first, unless the file carries it too); within the same
    // time limit as any answer.
    void send_with_file(std::shared_ptr<const MemoryFile> file, bool keep_alive)
    {
        file_ = std::move(file);
        file_sent_ = 0;
        file_started_ = std::chrono::steady_clock::now();
        // Held back until the whole answer is in, so that it goes out in
        // whole segments (the client reads it in fewer, larger pieces).
        cork(true);
        // A kept-alive connection's head is the same for every answer of a
        // file: then head and body are sent from one file in one go.
        if (keep_alive) {
            if (auto headed = file_->behind(answer_head())) {
                file_ = std::move(headed);
                return send_file_piece(keep_alive);
            }
        }
        stream_.expires_after(idle_timeout);
        net::async_write(stream_, net::buffer(answer_head()),
                         [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                             if (ec) {
                                 return self->file_done(keep_alive, ec);
                             }
                             self->send_file_piece(keep_alive);
                         });
    }

    // Half-close, then read what the client still sends (an oversized body)
    // so that it sees our answer instead of a reset.
    void do_eof()
    {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(drain_timeout);
        drain();
    }

private:
    void drain()
    {
        stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (!ec) {
                self->drain();
            }
        });
    }

    void send_file_piece(bool keep_alive)
    {
        auto& socket = stream_.socket();
        beast::error_code ec;
        if (!socket.native_non_blocking()) {
            socket.native_non_blocking(true, ec);
        }
        while (!ec && file_sent_ < file_->size()) {
            auto offset = static_cast<off_t>(file_sent_);
            const ssize_t sent = ::sendfile(socket.native_handle(), file_->fd(), &offset, file_->size() - file_sent_);
            if (sent > 0) {
                file_sent_ = static_cast<std::size_t>(offset);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                watch_file_deadline();
                return socket.async_wait(tcp::socket::wait_write,
                                         [self = shared_from_this(), keep_alive](beast::error_code wait_ec) {
                                             if (wait_ec) {
                                                 return self->file_done(keep_alive, wait_ec);
                                             }
                                             self->send_file_piece(keep_alive);
                                         });
            } else {
                ec = beast::error_code(sent < 0 ? errno : EPIPE, beast::system_category());
            }
        }
        file_done(keep_alive, ec);
    }

    void cork(bool on)
    {
        const int value = on ? 1 : 0;
        ::setsockopt(stream_.socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    // Armed only when the client does not take the answer at once.
    void watch_file_deadline()
    {
        if (deadline_armed_) {
            return;
        }
        deadline_armed_ = true;
        file_deadline_.expires_at(file_started_ + idle_timeout);
        file_deadline_.async_wait([weak = std::weak_ptr(shared_from_this())](beast::error_code ec) {
            if (auto self = weak.lock(); self && !ec) {
                self->stream_.socket().close();
            }
        });
    }

    void file_done(bool keep_alive, beast::error_code ec)
    {
        cork(false);
        if (deadline_armed_) {
            file_deadline_.cancel();
            deadline_armed_ = false;
        }
        file_.reset();
        on_write(keep_alive, ec, file_sent_);
    }

    beast::tcp_stream stream_;
    std::array<char, 16384> scratch_{};
    std::shared_ptr<const MemoryFile> file_;
    std::size_t file_sent_ = 0;
    bool deadline_armed_ = false;
    std::chrono::steady_clock::time_point file_started_;
    net::steady_timer file_deadline_{stream_.get_executor()};
};

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession>
{
public:
    TlsSession(tcp::socket&& socket, ssl::context& context, std::shared_ptr<Shared> shared, ConnectionTable::Slot slot,
               std::string peer)
        : Session(std::move(shared), std::move(slot), std::move(peer)), stream_(std::move(socket), context)
    {
    }

    void start()
    {
        mark_waiting(); // as for plain connections
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            beast::get_lowest_layer(self->stream_).expires_after(std::chrono::seconds(15));
            self->stream_.async_handshake(ssl::stream_base::server, [self](beast::error_code ec) {
                if (!ec) {
                    self->do_read();
                }
            });
        });
    }

    beast::ssl_stream<beast::tcp_stream>& stream() { return stream_; }

    static constexpr bool sends_files = false; // the body must go through the encryption

    // A refused body the client is still sending is read first (bounded),
    // so that it sees our answer instead of a reset; then the TLS goodbye.
    void do_eof()
    {
        beast::get_lowest_layer(stream_).expires_after(drain_timeout);
        if (!body_unread()) {
            return shut_down();
        }
        drain();
    }

private:
    void drain()
    {
        stream_.async_read_some(net::buffer(scratch_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (!ec && self->drained_ < tls_drain_limit) {
                                        return self->drain();
                                    }
                                    self->shut_down();
                                });
    }

    void shut_down()
    {
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
    }

    std::array<char, 16384> scratch_{};
    std::size_t drained_ = 0;

    beast::ssl_stream<beast::tcp_stream> stream_;
};

// Open files the server needs besides its connections: database files,
// log, listening socket, and some room.
std::size_t reserved_files(const HttpServerSettings& settings)
{
    return 64 + 4 * (settings.threads + settings.store_threads + settings.slow_threads + 1);
}

std::size_t connection_limit_for(const HttpServerSettings& settings)
{
    rlimit limit{};
    std::size_t room = 1 << 20;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto reserved = reserved_files(settings);
        room = limit.rlim_cur > reserved + 16 ? static_cast<std::size_t>(limit.rlim_cur) - reserved : 16;
    }
    return settings.max_connections == 0 ? room : std::min(settings.max_connections, room);
}

} // namespace

std::size_t raise_open_file_limit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1024;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(limit.rlim_cur);
}

struct HttpServer::Impl {
    explicit Impl(std::size_t threads) : loops(threads) {}

    std::shared_ptr<Shared> shared;
    EventLoops loops;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor{loops.loop(0)};
    net::steady_timer accept_pause{loops.loop(0)};
    std::chrono::milliseconds accept_backoff{0};
    net::steady_timer log_flush{loops.loop(0)};
    net::steady_timer admission_wait{loops.loop(0)};

    void accept()
    {
        acceptor.async_accept(loops.next(), [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) {
                return;
            }
            if (ec) {
                return pause_accepting(ec);
            }
            if (accept_backoff.count() > 0) {
                accept_backoff = {};
                log_line("info", "accept_resumed");
            }
            admit(std::move(socket), std::chrono::steady_clock::now() + eviction_wait);
        });
    }

    // Connections that made room close on their own loops a moment later. A
    // newcomer that finds no room only because of them waits for that,
    // accepting nothing else meanwhile, instead of being refused.
    void admit(tcp::socket socket, std::chrono::steady_clock::time_point give_up)
    {
        auto slot = shared->connections.admit();
        if (!slot && shared->connections.closing_evicted() && std::chrono::steady_clock::now() < give_up) {
            admission_wait.expires_after(std::chrono::milliseconds(1));
            admission_wait.async_wait([this, socket = std::move(socket), give_up](beast::error_code ec) mutable {
                if (!ec) {
                    admit(std::move(socket), give_up);
                }
            });
            return;
        }
        serve(std::move(socket), std::move(slot));
        accept();
    }

    // Out of files or memory: accepting again at once would only spin.
    void pause_accepting(const beast::error_code& ec)
    {
        if (accept_backoff.count() == 0) {
            log_line("warn", "accept_failed", {{"detail", ec.message()}});
            accept_backoff = std::chrono::milliseconds(50);
        } else {
            accept_backoff = std::min(accept_backoff * 2, std::chrono::milliseconds(1000));
        }
        accept_pause.expires_after(accept_backoff);
        accept_pause.async_wait([this](beast::error_code wait_ec) {
            if (!wait_ec) {
                accept();
            }
        });
    }

    void serve(tcp::socket socket, std::optional<ConnectionTable::Slot> slot)
    {
        if (!slot) {
            if (!tls) {
                beast::error_code ignored;
                socket.non_blocking(true, ignored);
                socket.write_some(net::buffer(refused_connection()), ignored);
            }
            return; // closed with the socket
        }
        beast::error_code peer_ec;
        const auto endpoint = socket.remote_endpoint(peer_ec);
        std::string peer = peer_ec ? "unknown" : endpoint.address().to_string();
        if (tls) {
            std::make_shared<TlsSession>(std::move(socket), *tls, shared, std::move(*slot), std::move(peer))->start();
        } else {
            std::make_shared<PlainSession>(std::move(socket), shared, std::move(*slot), std::move(peer))->start();
        }
    }

    // Request lines are written in batches; none waits longer than this.
    void flush_log_regularly()
    {
        log_flush.expires_after(std::chrono::seconds(1));
        log_flush.async_wait([this](beast::error_code ec) {
            if (!ec) {
                flush_log();
                flush_log_regularly();
            }
        });
    }
};

HttpServer::HttpServer(const HttpServerSettings& settings, HttpCallbacks callbacks)
    : impl_(std::make_unique<Impl>(settings.threads))
{
    impl_->shared = std::make_shared<Shared>(settings, std::move(callbacks), connection_limit_for(settings));
    if (!settings.tls_cert.empty()) {
        impl_->tls.emplace(ssl::context::tls_server);
        impl_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                                ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        // TLS 1.2 only with forward secrecy and authenticated encryption (the
        // ECDHE suites of Mozilla's "intermediate" profile); TLS 1.3 keeps its own.
        if (SSL_CTX_set_cipher_list(impl_->tls->native_handle(),
                                    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1) {
            throw std::runtime_error("no usable TLS 1.2 cipher suite");
        }
        impl_->tls->use_certificate_chain_file(settings.tls_cert);
        impl_->tls->use_private_key_file(settings.tls_key, ssl::context::pem);
    }
    const tcp::endpoint endpoint(net::ip::make_address(settings.host), settings.port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(net::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(net::socket_base::max_listen_connections);
}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const
{
    return impl_->acceptor.local_endpoint().port();
}

std::size_t HttpServer::connection_limit() const
{
    return impl_->shared->connections.limit();
}

void HttpServer::run()
{
    // The signals are taken by this thread alone, so they are seen even when
    // every worker is busy.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // A client gone in the middle of an answer sent with sendfile() must cost
    // that connection (EPIPE), never the process.
    std::signal(SIGPIPE, SIG_IGN);

    auto& settings = impl_->shared->settings;
    WorkPool::Limits store_limits;
    store_limits.threads = settings.store_threads;
    store_limits.queue_limit = settings.store_threads * store_queue_per_thread;
    store_limits.max_wait = store_max_wait;
    impl_->shared->store_pool = std::make_unique<WorkPool>(store_limits);
    WorkPool::Limits slow_limits;
    slow_limits.threads = settings.slow_threads;
    slow_limits.queue_limit = settings.slow_queue;
    // One client network may hold a quarter of the strangers' places.
    slow_limits.group_limit = std::max<std::size_t>(1, settings.slow_queue / 4);
    impl_->shared->slow_pool = std::make_unique<WorkPool>(slow_limits);
    impl_->accept();
    impl_->flush_log_regularly();

    std::mutex mutex;
    std::condition_variable finished_changed;
    std::size_t finished = 0;
    const std::size_t count = impl_->loops.size();
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < count; ++i) {
        workers.emplace_back([&, i] {
            impl_->loops.run(i);
            std::lock_guard lock(mutex);
            ++finished;
            finished_changed.notify_all();
        });
    }
    int signal = 0;
    sigwait(&stop_signals, &signal);
    log_line("info", "stopping");
    impl_->loops.stop();
    {
        std::unique_lock lock(mutex);
        if (!finished_changed.wait_for(lock, stop_grace, [&] { return finished == count; })) {
            log_line("warn", "stopping_with_requests_running");
            flush_log();
            std::fflush(stderr);
            std::_Exit(0);
        }
    }
    for (auto& worker : workers) {
        worker.join();
    }
    impl_->shared->slow_pool.reset();
    impl_->shared->store_pool.reset();
    flush_log();
}

} // namespace satzwerk::server
