#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace satzwerk::server
{

// A few threads of their own for expensive work (password hashing), so that
// a flood of it cannot occupy the threads that serve everything else. At most
// queue_limit jobs wait; beyond that try_post refuses at once.
class WorkPool
{
public:
    WorkPool(std::size_t threads, std::size_t queue_limit);
    // Finishes the jobs that are running; drops those still waiting.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when every thread is busy and the queue is full.
    bool try_post(std::function<void()> job);

private:
    void work();

    const std::size_t queue_limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace satzwerk::server
