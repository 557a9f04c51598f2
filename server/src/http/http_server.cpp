#include "http/http_server.h"

#include "log.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <optional>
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
constexpr std::size_t header_limit = 16 * 1024;

struct Shared {
    HttpServerSettings settings;
    HttpHandler handler;
    HttpErrorHandler error_handler;
};

std::string client_address(const HttpServerSettings& settings, const std::string& peer,
                           const http::request<http::string_body>& req)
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
    return first == std::string::npos ? peer : last.substr(first);
}

// Shared by plain and TLS connections; Derived provides stream(), do_eof().
template <class Derived> class Session
{
public:
    Session(std::shared_ptr<const Shared> shared, std::string peer) : shared_(std::move(shared)), peer_(std::move(peer))
    {
    }

protected:
    Derived& derived() { return static_cast<Derived&>(*this); }

    void do_read()
    {
        parser_.emplace();
        parser_->body_limit(shared_->settings.max_body);
        parser_->header_limit(header_limit);
        beast::get_lowest_layer(derived().stream()).expires_after(idle_timeout);
        http::async_read(derived().stream(), buffer_, *parser_,
                         beast::bind_front_handler(&Session::on_read, derived().shared_from_this()));
    }

private:
    void on_read(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::end_of_stream) {
            return derived().do_eof();
        }
        if (ec == http::error::body_limit) {
            return send_error(413);
        }
        if (ec && ec.category() == beast::error_code(http::error::bad_target).category() &&
            ec != http::error::partial_message) {
            return send_error(400);
        }
        if (ec) {
            return; // timeout, reset, TLS failure: nothing left to answer
        }
        const auto& req = parser_->get();
        HttpRequest request;
        request.method = std::string(req.method_string());
        const std::string target(req.target());
        const auto question = target.find('?');
        request.path = target.substr(0, question);
        if (question != std::string::npos) {
            request.query = target.substr(question + 1);
        }
        request.body = req.body();
        request.authorization = std::string(req[http::field::authorization]);
        request.client_address = client_address(shared_->settings, peer_, req);
        send(shared_->handler(request), req.keep_alive());
    }

    void send_error(int status) { send(shared_->error_handler(status, peer_), false); }

    void send(HttpResponse response, bool keep_alive)
    {
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(response.status));
        for (const auto& [name, value] : response.headers) {
            response_.set(name, value);
        }
        response_.body() = std::move(response.body);
        response_.keep_alive(keep_alive);
        response_.prepare_payload();
        beast::get_lowest_layer(derived().stream()).expires_after(idle_timeout);
        http::async_write(derived().stream(), response_,
                          beast::bind_front_handler(&Session::on_write, derived().shared_from_this(), keep_alive));
    }

    void on_write(bool keep_alive, beast::error_code ec, std::size_t)
    {
        if (ec) {
            return;
        }
        if (!keep_alive) {
            return derived().do_eof();
        }
        do_read();
    }

    std::shared_ptr<const Shared> shared_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

class PlainSession : public Session<PlainSession>, public std::enable_shared_from_this<PlainSession>
{
public:
    PlainSession(tcp::socket&& socket, std::shared_ptr<const Shared> shared, std::string peer)
        : Session(std::move(shared), std::move(peer)), stream_(std::move(socket))
    {
    }

    void start()
    {
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&PlainSession::do_read, shared_from_this()));
    }

    beast::tcp_stream& stream() { return stream_; }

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

    beast::tcp_stream stream_;
    std::array<char, 16384> scratch_{};
};

class TlsSession : public Session<TlsSession>, public std::enable_shared_from_this<TlsSession>
{
public:
    TlsSession(tcp::socket&& socket, ssl::context& context, std::shared_ptr<const Shared> shared, std::string peer)
        : Session(std::move(shared), std::move(peer)), stream_(std::move(socket), context)
    {
    }

    void start()
    {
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

    void do_eof()
    {
        beast::get_lowest_layer(stream_).expires_after(drain_timeout);
        stream_.async_shutdown([self = shared_from_this()](beast::error_code) {});
    }

private:
    beast::ssl_stream<beast::tcp_stream> stream_;
};

} // namespace

struct HttpServer::Impl {
    std::shared_ptr<const Shared> shared;
    net::io_context ioc;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor{ioc};

    void accept()
    {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                beast::error_code peer_ec;
                const auto endpoint = socket.remote_endpoint(peer_ec);
                std::string peer = peer_ec ? "unknown" : endpoint.address().to_string();
                if (tls) {
                    std::make_shared<TlsSession>(std::move(socket), *tls, shared, std::move(peer))->start();
                } else {
                    std::make_shared<PlainSession>(std::move(socket), shared, std::move(peer))->start();
                }
            } else if (ec == net::error::operation_aborted) {
                return;
            }
            accept();
        });
    }
};

HttpServer::HttpServer(const HttpServerSettings& settings, HttpHandler handler, HttpErrorHandler error_handler)
    : impl_(std::make_unique<Impl>())
{
    impl_->shared = std::make_shared<const Shared>(Shared{settings, std::move(handler), std::move(error_handler)});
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

void HttpServer::run()
{
    net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code, int) {
        log_line("info", "stopping");
        impl_->ioc.stop();
    });
    impl_->accept();
    const std::size_t count = std::max<std::size_t>(impl_->shared->settings.threads, 1);
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < count; ++i) {
        workers.emplace_back([this] { impl_->ioc.run(); });
    }
    impl_->ioc.run();
    for (auto& worker : workers) {
        worker.join();
    }
}

} // namespace satzwerk::server
