#include "http/work_pool.h"

namespace satzwerk::server
{

WorkPool::WorkPool(std::size_t threads, std::size_t queue_limit) : queue_limit_(queue_limit)
{
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

WorkPool::~WorkPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

bool WorkPool::try_post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        // Jobs a free thread takes at once do not count against the queue.
        if (stopping_ || queue_.size() >= idle_ + queue_limit_) {
            return false;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) {
            return;
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // Jobs answer their own failures; nothing may end the thread.
        }
        job = nullptr; // release what the job holds before waiting again
        lock.lock();
    }
}

} // namespace satzwerk::server
