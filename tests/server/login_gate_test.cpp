// The sign-in throttle's decision for one attempt, including the delays a
// test against the running server cannot wait for.
#include "domain/login_throttle.h"

#include <gtest/gtest.h>

using namespace satzwerk::server;

TEST(LoginGate, decides_from_pair_name_and_address_history)
{
    const ThrottlePolicy policy; // 10 per pair and name, 50 per address, 5 s doubling to 300 s
    // Any fixed time will do, since login_gate takes the clock as an argument; the cases place the
    // last failure relative to it.
    const std::int64_t now = 1'000'000;
    struct Case {
        const char* what;
        LoginHistory history;
        LoginGate expected;
    };
    // The wait after n failures on a name is 5 s doubled n - 10 times, up to 300 s. With 12
    // failures that is 5, 10, 20 s: still closed 19 s after the last one and open at exactly 20.
    // The last flag, an earlier sign-in from the address, turns a busy address from closed into
    // only_if_correct.
    const std::vector<Case> cases = {
        {"nothing known", {}, LoginGate::open},
        {"pair at its limit", {10, 10, now, 10, true, true}, LoginGate::closed},
        {"pair below its limit", {9, 9, now, 9, false, false}, LoginGate::open},
        {"name at its limit, first wait running", {0, 10, now - 4, 0, false, false}, LoginGate::closed},
        {"name at its limit, first wait over", {0, 10, now - 5, 0, false, false}, LoginGate::open},
        {"name two past its limit waits 20 s", {0, 12, now - 19, 0, false, false}, LoginGate::closed},
        {"name two past its limit after 20 s", {0, 12, now - 20, 0, false, false}, LoginGate::open},
        {"wait never longer than 300 s", {0, 500, now - 300, 0, false, false}, LoginGate::open},
        {"wait spared where the name signed in before", {0, 500, now, 0, true, true}, LoginGate::open},
        {"busy address never signed in from", {0, 0, 0, 50, false, false}, LoginGate::closed},
        {"busy address with an earlier sign-in", {0, 0, 0, 50, false, true}, LoginGate::only_if_correct},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(login_gate(c.history, policy, now), c.expected) << c.what;
    }
}
