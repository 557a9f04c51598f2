#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace satzwerk::server
{

// One event loop per server thread. A connection stays on the loop it was
// given for its whole life, so its handlers never run at the same time and
// need no strand, and the threads do not hand work to each other through
// one shared queue (which costs a wake-up of the other thread per request).
class EventLoops
{
public:
    explicit EventLoops(std::size_t count);
    EventLoops(const EventLoops&) = delete;
    EventLoops& operator=(const EventLoops&) = delete;

    std::size_t size() const { return loops_.size(); }
    boost::asio::io_context& loop(std::size_t index) { return *loops_[index]; }
    // The loop for a new connection, in turn. Called from one thread only
    // (the acceptor's).
    boost::asio::io_context& next();

    // Runs loop index on the calling thread until stop(); a failure escaping
    // a completion handler costs that connection, never the thread.
    void run(std::size_t index);
    // Safe from any thread.
    void stop();

private:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

    std::vector<std::unique_ptr<boost::asio::io_context>> loops_;
    std::vector<WorkGuard> keep_running_; // a loop without connections waits instead of returning
    std::size_t next_ = 0;
};

} // namespace satzwerk::server
