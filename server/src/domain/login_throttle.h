#pragma once

#include "store/store.h"

#include <cstdint>
#include <string>

namespace satzwerk::server
{

// How far a sign-in attempt may go.
enum class LoginGate {
    open,            // check the password
    closed,          // answer 429 without checking
    only_if_correct, // check it, but a wrong password gets 429 as well
};

struct ThrottlePolicy {
    std::int64_t window_seconds = 15 * 60;
    std::int64_t pair_limit = 10;         // failures of one name from one address: that pair waits out the window
    std::int64_t name_limit = 10;         // failures of one name from anywhere before each attempt must wait
    std::int64_t address_limit = 50;      // failures of any names from one address
    std::int64_t first_delay_seconds = 5; // the wait after name_limit failures, doubled with each further one
    std::int64_t max_delay_seconds = 300;
};

// A look at an attempt before it waits for a hashing thread.
struct LoginOutlook {
    LoginGate gate = LoginGate::open;
    bool known_pair = false; // this name has signed in from this address before
};

// The decision alone, from what is known about the name and the address.
LoginGate login_gate(const LoginHistory& history, const ThrottlePolicy& policy, std::int64_t now);

// Failed sign-ins, remembered in the store so that they survive a restart
// and a reset from the command line reaches a running server:
// - one name from one address: after pair_limit failures that pair is
//   refused until the window has passed;
// - one name from any addresses: after name_limit failures each attempt
//   waits a growing delay, except from an address where that name has
//   signed in before, so strangers cannot lock a person out;
// - one address for any names: after address_limit failures only a correct
//   password gets through, and only from an address where someone has
//   signed in before (an office behind one NAT address keeps working).
class LoginThrottle
{
public:
    LoginThrottle(Store& store, const ThrottlePolicy& policy) : store_(store), policy_(policy) {}

    // Reads only: cheap enough to refuse an attempt before it costs a hash.
    LoginOutlook outlook(const std::string& name_key, const std::string& address, std::int64_t now);
    // Decides and, unless it refuses, counts the attempt as a failure in the
    // same step, so that concurrent attempts cannot pass the limits; a
    // correct password then clears it (succeeded()).
    LoginGate attempt(const std::string& name_key, const std::string& address, std::int64_t now);
    void succeeded(const std::string& name_key, const std::string& address, std::int64_t now);

private:
    Store& store_;
    const ThrottlePolicy policy_;
};

} // namespace satzwerk::server
