#pragma once

#include <chrono>
#include <string>

namespace satzwerk::test
{

// A plain TCP connection to a loopback server for requests no HTTP library
// would send: broken framing, half-sent bodies, idle connections.
class RawConnection
{
public:
    // base_url: "http://127.0.0.1:PORT".
    explicit RawConnection(const std::string& base_url);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // False when the server closed or reset the connection.
    bool send(const std::string& bytes);
    // What arrives until the server closes, `until` appears, or the time is up.
    std::string receive(std::chrono::milliseconds timeout, const std::string& until = "\r\n\r\n");

private:
    int fd_ = -1;
};

} // namespace satzwerk::test
