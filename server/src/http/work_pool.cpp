/*
 * Runs posted jobs on a fixed set of threads. try_post puts a job into one of two queues under the
 * mutex and wakes a thread; work, the loop of every thread, takes the oldest entry, runs it
 * without the lock and then gives the group's place back. The idle count kept by work lets
 * try_post tell jobs that must wait from jobs a free thread is about to take.
 */
#include "http/work_pool.h"

namespace satzwerk::server
{

WorkPool::WorkPool(const Limits& limits) : limits_(limits)
{
    // At least one thread, or accepted jobs would never run. The threads use the other members at
    // once, which works because threads_ is declared last.
    for (std::size_t i = 0; i < std::max<std::size_t>(limits.threads, 1); ++i) {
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

bool WorkPool::try_post(std::function<void()> job, std::function<void()> late, Lane lane, const std::string& group)
{
    {
        std::lock_guard lock(mutex_);
        auto& waiting = queue(lane);
        // Jobs a free thread takes at once do not count against the queue.
        const std::size_t queued = first_.size() + normal_.size();
        // A woken thread counts as idle until it holds the lock, so jobs already queued are taken
        // off: 3 idle and 1 queued leave 2, and a queue_limit of 16 admits up to 18 in this lane.
        const std::size_t taken_at_once = idle_ > queued ? idle_ - queued : 0;
        if (stopping_ || waiting.size() >= limits_.queue_limit + taken_at_once) {
            return false;
        }
        const bool grouped = lane == Lane::normal && limits_.group_limit > 0 && !group.empty();
        if (grouped) {
            auto& places = group_places_[group];
            if (places >= limits_.group_limit) {
                return false;
            }
            ++places;
        }
        waiting.push_back(
            {std::move(job), std::move(late), grouped ? group : std::string(), std::chrono::steady_clock::now()});
    }
    wake_.notify_one();
    return true;
}

void WorkPool::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !first_.empty() || !normal_.empty(); });
        --idle_;
        if (stopping_) {
            return;
        }
        auto& from = first_.empty() ? normal_ : first_;
        Entry entry = std::move(from.front());
        from.pop_front();
        lock.unlock();
        // Without a late action the job itself runs, however long it waited.
        const bool late = limits_.max_wait.count() > 0 && entry.late &&
                          std::chrono::steady_clock::now() - entry.posted > limits_.max_wait;
        try {
            (late ? entry.late : entry.job)();
        } catch (...) {
            // Jobs answer their own failures; nothing may end the thread.
        }
        // Release what the job holds before waiting again.
        entry.job = nullptr;
        entry.late = nullptr;
        lock.lock();
        // The place is held until the job has finished, so running jobs count towards group_limit
        // too. Erasing at zero keeps the map from growing with every group ever seen.
        if (!entry.group.empty()) {
            const auto places = group_places_.find(entry.group);
            if (places != group_places_.end() && --places->second == 0) {
                group_places_.erase(places);
            }
        }
    }
}

} // namespace satzwerk::server
