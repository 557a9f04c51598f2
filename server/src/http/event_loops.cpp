/*
 * Creates the io_contexts and hands them out in rotation. run() blocks its calling thread until
 * stop() makes the loop return.
 */
#include "http/event_loops.h"

#include "log.h"

#include <algorithm>
#include <exception>

namespace satzwerk::server
{

EventLoops::EventLoops(std::size_t count)
{
    // A count of 0 still gives one loop, which next() needs for its modulo.
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
        // One thread runs each loop; other threads only post to it.
        loops_.push_back(std::make_unique<boost::asio::io_context>(1));
        keep_running_.emplace_back(loops_.back()->get_executor());
    }
}

boost::asio::io_context& EventLoops::next()
{
    auto& chosen = *loops_[next_];
    next_ = (next_ + 1) % loops_.size();
    return chosen;
}

void EventLoops::run(std::size_t index)
{
    // An exception leaves the context unstopped, so running it again picks up the remaining
    // handlers; a normal return ends the loop.
    for (;;) {
        try {
            loops_[index]->run();
            return;
        } catch (const std::exception& error) {
            log_line("error", "connection_failed", {{"detail", error.what()}});
        } catch (...) {
            log_line("error", "connection_failed");
        }
    }
}

void EventLoops::stop()
{
    for (auto& loop : loops_) {
        loop->stop();
    }
}

} // namespace satzwerk::server
