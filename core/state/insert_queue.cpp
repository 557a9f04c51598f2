/*
 * Lets one paste run at a time, named by its ticket. Requests held meanwhile leave through next in
 * the order they came, and the idle task is given out only when neither a paste nor a request is
 * left.
 */
#include "core/state/insert_queue.h"

#include <utility>

namespace satzwerk
{

bool InsertQueue::hold(InsertRequest& request)
{
    // On false the request has not been moved from, so the caller can still run it.
    if (!running_)
        return false;
    waiting_.push_back(std::move(request));
    return true;
}

std::uint64_t InsertQueue::paste_started()
{
    running_ = ++last_ticket_;
    return *running_;
}

bool InsertQueue::paste_ended(std::uint64_t ticket)
{
    // If paste 1 was given up and paste 2 runs, a late end of 1 must not clear 2.
    if (running_ != ticket)
        return false;
    running_.reset();
    return true;
}

std::optional<InsertRequest> InsertQueue::next()
{
    if (running_ || waiting_.empty())
        return std::nullopt;
    InsertRequest request = std::move(waiting_.front());
    waiting_.pop_front();
    return request;
}

std::function<void()> InsertQueue::take_idle_task()
{
    if (running_ || !waiting_.empty())
        return {};
    return std::exchange(when_idle_, {});
}

bool InsertQueue::take_manual_paste_notice()
{
    if (notice_given_)
        return false;
    notice_given_ = true;
    return true;
}

} // namespace satzwerk
