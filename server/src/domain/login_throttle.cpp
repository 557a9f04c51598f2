/*
 * Decides how far a sign-in may go from the failures the store has counted within the policy's
 * window. The rule itself is a pure function; outlook() applies it to a plain read, attempt()
 * inside the store's counting call, where the callback's result says whether to count the attempt.
 */
#include "domain/login_throttle.h"

#include <algorithm>

namespace satzwerk::server
{

LoginGate login_gate(const LoginHistory& history, const ThrottlePolicy& policy, std::int64_t now)
{
    if (history.pair_failures >= policy.pair_limit) {
        return LoginGate::closed;
    }
    if (!history.pair_known && history.name_failures >= policy.name_limit) {
        // With the default policy, 10 failures give 5 << 0 = 5 seconds, 13 give 40, and 16 give
        // 320, cut to 300. The cap of 20 keeps a long run of failures from shifting out of range.
        const std::int64_t doublings = std::min<std::int64_t>(history.name_failures - policy.name_limit, 20);
        const std::int64_t delay = std::min(policy.first_delay_seconds << doublings, policy.max_delay_seconds);
        if (now < history.last_name_failure + delay) {
            return LoginGate::closed;
        }
    }
    if (history.address_failures >= policy.address_limit) {
        return history.address_known ? LoginGate::only_if_correct : LoginGate::closed;
    }
    return LoginGate::open;
}

LoginOutlook LoginThrottle::outlook(const std::string& name_key, const std::string& address, std::int64_t now)
{
    const LoginHistory history = store_.login_history(name_key, address, now - policy_.window_seconds);
    return {login_gate(history, policy_, now), history.pair_known};
}

LoginGate LoginThrottle::attempt(const std::string& name_key, const std::string& address, std::int64_t now)
{
    LoginGate gate = LoginGate::closed;
    store_.count_login_attempt(name_key, address, now, now - policy_.window_seconds, [&](const LoginHistory& history) {
        gate = login_gate(history, policy_, now);
        return gate != LoginGate::closed;
    });
    return gate;
}

void LoginThrottle::succeeded(const std::string& name_key, const std::string& address, std::int64_t now)
{
    store_.record_login_success(name_key, address, now);
}

} // namespace satzwerk::server
