/*
 * Wakes a waiting thread through a flag guarded by a mutex. A raise that comes before the wait is
 * kept, and several raises before it count as one.
 */
#include "core/state/sync_wakeup.h"

namespace satzwerk
{

void SyncWakeup::raise()
{
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    cv_.notify_all();
}

bool SyncWakeup::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return pending_; }))
        return false;
    pending_ = false;
    return true;
}

bool SyncWakeup::take()
{
    std::lock_guard lock(mutex_);
    bool was = pending_;
    pending_ = false;
    return was;
}

} // namespace satzwerk
