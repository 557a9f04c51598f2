#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace satzwerk::test
{

#ifdef _WIN32
using Socket = std::uintptr_t; // SOCKET
inline constexpr Socket invalid_socket = ~Socket(0);
#else
using Socket = int;
inline constexpr Socket invalid_socket = -1;
#endif

// One canned answer.
struct Reply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0}; // before the answer is sent
    bool hold = false;                  // sent only after release()
    bool cut = false;                   // half the body, then the connection closes
};

struct RecordedRequest {
    std::string request_line;                   // "GET /api/library?known=7 HTTP/1.1"
    std::string target;                         // "/api/library?known=7"
    std::map<std::string, std::string> headers; // names in lower case
};

// A loopback HTTP server on a free port that answers each connection with
// the next scripted reply (the last one repeats) and records every request.
class ScriptedHttpServer
{
public:
    ScriptedHttpServer();
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::string base_url() const; // "http://127.0.0.1:<port>"
    std::uint16_t port() const { return port_; }

    void script(std::vector<Reply> replies);
    void release(); // lets held replies go

    std::vector<RecordedRequest> requests() const;
    // Waits until at least `count` requests have arrived.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void serve();
    void answer(Socket connection);
    Reply next_reply();

    Socket listener_ = invalid_socket;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Reply> replies_;
    Reply last_reply_{404, {}, {}, false};
    std::vector<RecordedRequest> requests_;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace satzwerk::test
