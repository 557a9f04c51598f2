/*
 * Opens a blocking IPv4 socket to a loopback port and moves raw bytes over it, without adding or
 * checking any HTTP framing. A failed connect leaves the descriptor at -1, and sending, receiving
 * and closing all test for that, so the object stays usable but inert.
 */
#include "support/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace satzwerk::test
{

RawConnection::RawConnection(const std::string& base_url)
{
    // The last colon is the one before the port; the scheme has a colon too. The host part is
    // ignored, since the address is fixed to loopback.
    const auto colon = base_url.rfind(':');
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(base_url.substr(colon + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool RawConnection::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the test process. The call may take only part of the bytes, hence the
        // loop.
        const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::string RawConnection::receive(std::chrono::milliseconds timeout, const std::string& until)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole text is searched after each read, so a marker split across two reads is still
    // found.
    while (fd_ >= 0 && (until.empty() || text.find(until) == std::string::npos)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[4096];
        const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        // Zero means the peer closed in an orderly way, negative an error; both return what has
        // arrived so far.
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace satzwerk::test
