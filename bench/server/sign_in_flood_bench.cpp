// A known user's sign-ins from the address they always use while 40
// strangers flood sign-in from 2,000 rotating addresses (X-Forwarded-For,
// the server started with --trust-proxy), against the real server on
// loopback. Prints the share of the known user's sign-ins that succeeded,
// their p50 and p99 and the p99's ratio to the 3 s target; and, measured in
// the same run as the reference, the same sign-ins without the flood.
// Usage: sign_in_flood_bench <host> <port> <user> <password> [sign-ins]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

std::string host;
int port = 0;

// One POST /api/login on a fresh connection; the status, or 0 without an answer.
int sign_in(const std::string& name, const std::string& password, const std::string& from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    int status = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string body = R"({"username":")" + name + R"(","password":")" + password + R"("})";
        const std::string request = "POST /api/login HTTP/1.1\r\nHost: " + host +
                                    "\r\nContent-Type: application/json\r\nX-Forwarded-For: " + from +
                                    "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\n\r\n" + body;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char head[64] = {};
            std::size_t got = 0;
            while (got < 12) {
                const ssize_t n = ::recv(fd, head + got, sizeof head - 1 - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            if (got >= 12)
                status = std::atoi(head + 9);
        }
    }
    ::close(fd);
    return status;
}

struct Figures {
    int succeeded = 0;
    double p50 = 0;
    double p99 = 0;
};

Figures known_user_signs_in(int count, const std::string& user, const std::string& password)
{
    std::vector<double> took;
    Figures figures;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point started = Clock::now();
        figures.succeeded += sign_in(user, password, "10.77.1.5") == 200 ? 1 : 0;
        took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::sort(took.begin(), took.end());
    figures.p50 = took[took.size() / 2];
    figures.p99 = took[std::min(took.size() - 1, took.size() * 99 / 100)];
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <host> <port> <user> <password> [sign-ins]\n", argv[0]);
        return 2;
    }
    host = argv[1];
    port = std::atoi(argv[2]);
    const std::string user = argv[3];
    const std::string password = argv[4];
    const int count = argc > 5 ? std::max(1, std::atoi(argv[5])) : 40;
    constexpr double target_ms = 3000;

    const Figures quiet = known_user_signs_in(std::max(5, count / 4), user, password);

    std::atomic<bool> attacking = true;
    std::atomic<long> attempts = 0;
    std::atomic<long> busy = 0;
    std::vector<std::thread> attackers;
    for (int t = 0; t < 40; ++t) {
        attackers.emplace_back([&, t] {
            for (int i = 0; attacking; ++i) {
                const int n = (t * 50 + i) % 2000;
                const std::string from = "172." + std::to_string(16 + n / 250) + "." + std::to_string(n % 250) + ".9";
                const int status = sign_in(i % 2 ? user : "gast" + std::to_string(n), "falsch-falsch", from);
                ++attempts;
                busy += status == 503 ? 1 : 0;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the strangers' places are full by now
    const Clock::time_point flood_start = Clock::now();
    const Figures flooded = known_user_signs_in(count, user, password);
    const double flood_s = std::chrono::duration<double>(Clock::now() - flood_start).count() + 1;
    attacking = false;
    for (std::thread& attacker : attackers)
        attacker.join();

    std::printf("flood: 40 threads, %ld attempts in %.0f s (%.0f/s), %ld answered 503\n", attempts.load(), flood_s,
                attempts.load() / flood_s, busy.load());
    std::printf("known user without the flood (reference): p50 %.0f ms, p99 %.0f ms\n", quiet.p50, quiet.p99);
    std::printf("known user under the flood: %d of %d signed in (%.0f %%, target >= 95 %%), p50 %.0f ms, p99 %.0f ms\n",
                flooded.succeeded, count, 100.0 * flooded.succeeded / count, flooded.p50, flooded.p99);
    std::printf("p99 / 3 s target: %.2f; p99 under the flood / p99 without: %.2f\n", flooded.p99 / target_ms,
                flooded.p99 / quiet.p99);
    return 0;
}
