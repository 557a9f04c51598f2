/*
 * Checks when the sync loop starts a pass: at once, after a wake-up, and after the wait that
 * follows a pass. Each test runs the real loop on its own thread and counts the requests that
 * reach a scripted server. The loop must be stopped before the app and server it uses are
 * destroyed, so each test creates its RunningLoop after the fixture's members.
 */
#include "core/state/app.h"
#include "core/sync/sync_loop.h"
#include "tests/core/support/fakes.h"
#include "tests/core/sync/scripted_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace satzwerk
{
namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const unchanged = R"({"unchanged":true})";

// Runs sync_loop on a thread of its own and stops it before the app goes.
class RunningLoop
{
public:
    RunningLoop(App& app, SyncOptions options) : app_(app), options_(std::move(options))
    {
        // The loop watches this object's own flag through the pointer, so it must be set before
        // the thread starts.
        options_.stop = &stop_;
        thread_ = std::thread([this] { sync_loop(app_, options_); });
    }
    ~RunningLoop()
    {
        // The flag comes before the wake-up. Raised first, the loop could wake, see no stop and
        // sleep through another whole wait, 60 seconds in some tests.
        stop_ = true;
        app_.state.sync_wakeup.raise();
        thread_.join();
    }

private:
    App& app_;
    SyncOptions options_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class SyncLoop : public ::testing::Test
{
protected:
    SyncLoop()
    {
        options.request_limit = 2s;
        t.sign_in(server.base_url(), "token-1");
    }

    test::ScriptedHttpServer server;
    test::TestApp t;
    SyncOptions options;
};

TEST_F(SyncLoop, FirstPassRunsAtOnceAndAWakeUpStartsTheNext)
{
    // Far longer than the test, so a second request can only come from the wake-up.
    options.wait = 60s;
    server.script({{200, unchanged}});
    RunningLoop loop(t.app, options);

    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(server.requests().size(), 1u);

    t.state.sync_wakeup.raise();
    EXPECT_TRUE(server.wait_for_requests(2, 5s));
}

TEST_F(SyncLoop, FiveWakeUpsDuringOnePassGiveExactlyOneMorePass)
{
    options.wait = 60s;
    // The first reply is held, which keeps the first pass running while the five wake-ups arrive.
    server.script({{200, unchanged, 0ms, true}, {200, unchanged}});
    RunningLoop loop(t.app, options);

    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    for (int i = 0; i < 5; ++i)
        t.state.sync_wakeup.raise();
    server.release();

    ASSERT_TRUE(server.wait_for_requests(2, 5s));
    // Leaves time for a surplus third pass to show itself.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(SyncLoop, WaitIsCountedFromTheEndOfAPassThatHitTheLimit)
{
    options.request_limit = 300ms;
    options.wait = 500ms;
    server.script({{200, unchanged, 3s}, {200, unchanged}});
    RunningLoop loop(t.app, options);

    ASSERT_TRUE(server.wait_for_requests(1, 5s));
    const Clock::time_point first = Clock::now();
    ASSERT_TRUE(server.wait_for_requests(2, 10s));
    const Clock::duration between = Clock::now() - first;
    // The limit (300 ms), then the whole wait (500 ms); a wait counted from
    // the start of the pass would give about 500 ms.
    EXPECT_GE(between, 700ms);
    EXPECT_LT(between, 2900ms); // not held up by the slow reply itself
}

TEST_F(SyncLoop, WithoutTokenTheLoopKeepsWakingButNeverAsks)
{
    {
        std::lock_guard lock(t.state.settings_lock);
        t.state.config.token.reset();
    }
    options.wait = 50ms;
    server.script({{200, unchanged}});
    {
        RunningLoop loop(t.app, options);
        std::this_thread::sleep_for(300ms);
        // Signing in raises no objection to the running loop: its next 50 ms round finds the
        // token.
        t.sign_in(server.base_url(), "token-2");
        EXPECT_TRUE(server.wait_for_requests(1, 5s));
    }
    // The first request recorded carries the new token, so none was sent before the sign-in.
    EXPECT_EQ(server.requests()[0].headers.at("authorization"), "Bearer token-2");
}

} // namespace
} // namespace satzwerk
