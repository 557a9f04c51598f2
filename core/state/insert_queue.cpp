#include "core/state/insert_queue.h"

namespace satzwerk
{

bool InsertQueue::hold(InsertRequest& request)
{
    if (!pasting_)
        return false;
    waiting_.push_back(std::move(request));
    return true;
}

std::optional<InsertRequest> InsertQueue::paste_finished()
{
    pasting_ = false;
    if (waiting_.empty())
        return std::nullopt;
    InsertRequest next = std::move(waiting_.front());
    waiting_.pop_front();
    return next;
}

bool InsertQueue::take_manual_paste_notice()
{
    if (notice_given_)
        return false;
    notice_given_ = true;
    return true;
}

} // namespace satzwerk
