#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace satzwerk
{

// Wake-up signal of the synchronisation loop. Holds at most one pending
// request: raising it several times while the loop is busy yields exactly
// one more pass.
class SyncWakeup
{
public:
    void raise();

    // Waits until a request is pending or the timeout passes. Returns true
    // when woken by a request, which is consumed.
    bool wait_for(std::chrono::milliseconds timeout);

    // Consumes a pending request without waiting; true when there was one.
    bool take();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
};

} // namespace satzwerk
