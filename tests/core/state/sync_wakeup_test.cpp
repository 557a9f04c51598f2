#include "core/state/sync_wakeup.h"

#include <gtest/gtest.h>

#include <thread>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;

TEST(SyncWakeup, several_raises_while_busy_leave_exactly_one_request)
{
    SyncWakeup wakeup;
    for (int i = 0; i < 5; ++i)
        wakeup.raise();
    EXPECT_TRUE(wakeup.wait_for(0ms));
    EXPECT_FALSE(wakeup.wait_for(20ms));
}

TEST(SyncWakeup, a_raise_wakes_a_waiting_thread_at_once)
{
    SyncWakeup wakeup;
    bool woken = false;
    std::thread waiter([&] { woken = wakeup.wait_for(60s); });
    std::this_thread::sleep_for(20ms);
    const auto raised = std::chrono::steady_clock::now();
    wakeup.raise();
    waiter.join();
    // Far below the wait: the raise ended it, not the timeout (the bound
    // leaves room for a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - raised, 10s);
    EXPECT_TRUE(woken);
    EXPECT_FALSE(wakeup.take());
}

TEST(SyncWakeup, waiting_without_a_request_times_out)
{
    SyncWakeup wakeup;
    EXPECT_FALSE(wakeup.wait_for(10ms));
    EXPECT_FALSE(wakeup.take());
}

} // namespace
} // namespace satzwerk
