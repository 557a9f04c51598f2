/*
 * Runs a small HTTP server on one background thread, so that a test can decide what a client is
 * told and see what it asked. The thread takes one connection at a time, reads the request up to
 * the blank line, records it, waits out the reply's delay or hold, then writes the reply and
 * closes. The test and the server thread share the reply queue, the request list and two flags
 * under one mutex, and a condition variable wakes waiters on either side. Script the replies
 * before the client connects, because a request that finds nothing scripted gets a 404.
 */
#include "tests/core/sync/scripted_http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <stdexcept>

namespace satzwerk::test
{
namespace
{

using namespace std::chrono_literals;

// The few socket calls that differ between POSIX and Winsock.
#ifdef _WIN32
constexpr int no_sigpipe = 0;
int poll(pollfd* fds, unsigned long count, int timeout)
{
    return ::WSAPoll(fds, count, timeout);
}
int close_socket(SOCKET s)
{
    return ::closesocket(s);
}
SOCKET open_listener()
{
    // A function-local static runs WSAStartup once, before the first socket is opened, and
    // remembers whether it worked.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started ? ::socket(AF_INET, SOCK_STREAM, 0) : INVALID_SOCKET;
}
SOCKET accept_connection(SOCKET listener)
{
    return ::accept(listener, nullptr, nullptr);
}
bool client_gone(SOCKET connection)
{
    // Winsock has no POLLRDHUP: a readable socket that peeks no byte has
    // been closed by the client.
    pollfd ready{connection, POLLRDNORM, 0};
    if (::WSAPoll(&ready, 1, 0) <= 0)
        return false;
    char byte;
    // MSG_PEEK leaves the byte in the queue. A result of 0 means the client has closed, a negative
    // one that the connection failed.
    return ::recv(connection, &byte, 1, MSG_PEEK) <= 0;
}
#else
int close_socket(int s)
{
    return ::close(s);
}
// Without this flag, sending to a client that has already left would raise SIGPIPE and end the
// test process.
constexpr int no_sigpipe = MSG_NOSIGNAL;
int open_listener()
{
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
int accept_connection(int listener)
{
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
bool client_gone(int connection)
{
    // POLLRDHUP is reported only when asked for; POLLHUP and POLLERR come without asking.
    pollfd ready{connection, POLLRDHUP, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
#endif
bool valid(Socket s)
{
    return s != invalid_socket;
}

std::string reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string lower(std::string text)
{
    // Taking the character as unsigned matters, since tolower is undefined for the negative values
    // that bytes above 0x7F may have as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

RecordedRequest parse_head(const std::string& head)
{
    RecordedRequest request;
    std::size_t line_end = head.find("\r\n");
    request.request_line = head.substr(0, line_end);
    // The target is what lies between the first and the last space, so one that wrongly holds a
    // raw space is recorded whole: "GET /x a HTTP/1.1" gives "/x a".
    const std::size_t first_space = request.request_line.find(' ');
    const std::size_t last_space = request.request_line.rfind(' ');
    if (first_space != std::string::npos && last_space > first_space)
        request.target = request.request_line.substr(first_space + 1, last_space - first_space - 1);
    while (line_end != std::string::npos && line_end + 2 < head.size()) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(start, line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        // For a value of nothing but spaces the search gives npos, and the erase then empties it.
        value.erase(0, value.find_first_not_of(' '));
        request.headers[lower(line.substr(0, colon))] = value;
    }
    return request;
}

} // namespace

ScriptedHttpServer::ScriptedHttpServer()
{
    listener_ = open_listener();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (!valid(listener_) || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("scripted HTTP server: cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses listener_ as soon as it runs.
    thread_ = std::thread([this] { serve(); });
}

// The flag is set under the mutex and the thread joined before the listener is closed, so serve()
// never polls a closed socket.
ScriptedHttpServer::~ScriptedHttpServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
    close_socket(listener_);
}

std::string ScriptedHttpServer::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

void ScriptedHttpServer::script(std::vector<Reply> replies)
{
    std::lock_guard lock(mutex_);
    // Replies still waiting from an earlier script are dropped; requests already recorded stay.
    replies_.assign(replies.begin(), replies.end());
}

void ScriptedHttpServer::release()
{
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

// The count runs from the server's construction, not from this call. Returns false when the
// timeout passes first.
bool ScriptedHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// The caller must hold mutex_. With A and B scripted, four connections get A, B, B, B.
Reply ScriptedHttpServer::next_reply()
{
    if (!replies_.empty()) {
        last_reply_ = replies_.front();
        replies_.pop_front();
    }
    return last_reply_;
}

void ScriptedHttpServer::serve()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        pollfd ready{listener_, POLLIN, 0};
        // The short timeout brings the loop back to the stop flag about every 20 ms while no
        // client connects.
        if (poll(&ready, 1, 20) <= 0)
            continue;
        const Socket connection = accept_connection(listener_);
        if (!valid(connection))
            continue;
        answer(connection);
        close_socket(connection);
    }
}

void ScriptedHttpServer::answer(Socket connection)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd ready{connection, POLLIN, 0};
        // A client that sends nothing for 2 seconds is dropped without being recorded.
        if (poll(&ready, 1, 2000) <= 0)
            return;
        const ssize_t got = ::recv(connection, buffer, static_cast<int>(sizeof buffer), 0);
        if (got <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(got));
    }

    Reply reply;
    {
        std::unique_lock lock(mutex_);
        // Recorded before the wait below, so wait_for_requests sees a request whose reply is still
        // held back.
        requests_.push_back(parse_head(head.substr(0, head.find("\r\n\r\n"))));
        reply = next_reply();
        changed_.notify_all();
        // A client that gives up while its reply is held back or delayed is
        // dropped at once, so that the next connection is served.
        const auto deadline = std::chrono::steady_clock::now() + reply.delay;
        for (;;) {
            if (stopping_ || client_gone(connection))
                return;
            if ((!reply.hold || released_) && std::chrono::steady_clock::now() >= deadline)
                break;
            // Waiting gives up the mutex, so release() and the destructor can get in. The 10 ms
            // limit is needed because neither a departing client nor the deadline notifies.
            changed_.wait_for(lock, 10ms);
        }
    }

    std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    if (reply.status != 204)
        response += "Content-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    // The Content-Length above still names the full size, so a cut reply shows as a broken
    // transfer: of 10 bytes announced, 5 arrive.
    if (reply.status != 204)
        response += reply.cut ? reply.body.substr(0, reply.body.size() / 2) : reply.body;
    // One send may take only part of the data, so the loop goes on from where it stopped.
    for (std::size_t sent = 0; sent < response.size();) {
        const ssize_t n =
            ::send(connection, response.data() + sent, static_cast<int>(response.size() - sent), no_sigpipe);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace satzwerk::test
