#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace satzwerk::server
{

// Counts failed sign-ins per user name and per client address within a
// sliding window and refuses further attempts once a limit is reached.
class LoginThrottle
{
public:
    LoginThrottle(int per_name, int per_address, std::int64_t window_seconds)
        : per_name_(per_name), per_address_(per_address), window_(window_seconds)
    {
    }

    bool blocked(const std::string& name_key, const std::string& address, std::int64_t now);
    void failed(const std::string& name_key, const std::string& address, std::int64_t now);
    void succeeded(const std::string& name_key);

private:
    using Failures = std::unordered_map<std::string, std::deque<std::int64_t>>;
    std::size_t recent(Failures& failures, const std::string& key, std::int64_t now);
    void record(Failures& failures, const std::string& key, std::int64_t now);

    const int per_name_;
    const int per_address_;
    const std::int64_t window_;
    std::mutex mutex_;
    Failures by_name_;
    Failures by_address_;
};

} // namespace satzwerk::server
