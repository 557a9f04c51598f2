// The typing observer's own time per key on the X11 desktop: from a raw key
// event taken off the connection to the TypedInput handed on, for the keys
// someone else types (bench/desktop/typing.sh types them with xdotool). The
// reference, measured in the same run on the same connection: one round trip
// to the X server.
//   typing_observer_bench KEYS   prints "ready", then the figures once KEYS
//                                keys were handed on

#include "core/platform/linux/x11_connection.h"
#include "core/platform/linux/x11_typing_events.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t keys = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    satzwerk::x11::Connection x;
    Clock::time_point handed_on{};
    std::size_t seen = 0;
    satzwerk::x11::TypingEvents events(x, static_cast<std::uint64_t>(getpid()), [&](const satzwerk::TypedInput&) {
        handed_on = Clock::now();
        ++seen;
    });
    if (const satzwerk::Outcome listening = events.listen(); !listening.ok()) {
        std::fprintf(stderr, "%s\n", listening.error().c_str());
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<double> per_key;
    pollfd wait{xcb_get_file_descriptor(x.get()), POLLIN, 0};
    while (seen < keys && !xcb_connection_has_error(x.get())) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            const Clock::time_point arrived = Clock::now();
            const std::size_t before = seen;
            events.handle(event);
            std::free(event);
            if (seen > before)
                per_key.push_back(microseconds(handed_on - arrived));
        }
        if (seen < keys)
            poll(&wait, 1, 10000);
    }
    if (per_key.empty()) {
        std::fprintf(stderr, "no keys seen\n");
        return 1;
    }

    std::vector<double> round_trips;
    for (int i = 0; i < 200; ++i) {
        const Clock::time_point asked = Clock::now();
        std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
        round_trips.push_back(microseconds(Clock::now() - asked));
    }
    const double p50 = percentile(per_key, 0.5), p99 = percentile(per_key, 0.99);
    const double trip = percentile(round_trips, 0.5);
    std::printf("observer per key (raw event off the connection -> TypedInput handed on), %zu keys: p50 %.1f µs, "
                "p99 %.1f µs, max %.1f µs\n",
                per_key.size(), p50, p99, *std::max_element(per_key.begin(), per_key.end()));
    std::printf("reference: one X round trip p50 %.1f µs; observer p99 / round trip = %.2f\n", trip, p99 / trip);
    return 0;
}
