#include "domain/login_throttle.h"

namespace satzwerk::server
{

namespace
{

// Bounds memory when someone sprays random names or addresses.
constexpr std::size_t max_tracked_keys = 100000;

} // namespace

std::size_t LoginThrottle::recent(Failures& failures, const std::string& key, std::int64_t now)
{
    const auto it = failures.find(key);
    if (it == failures.end()) {
        return 0;
    }
    auto& times = it->second;
    while (!times.empty() && times.front() <= now - window_) {
        times.pop_front();
    }
    if (times.empty()) {
        failures.erase(it);
        return 0;
    }
    return times.size();
}

void LoginThrottle::record(Failures& failures, const std::string& key, std::int64_t now)
{
    if (failures.size() >= max_tracked_keys && !failures.contains(key)) {
        // Forget what has run out first; only a flood of fresh keys clears the rest.
        std::erase_if(failures, [&](const auto& entry) { return entry.second.back() <= now - window_; });
        if (failures.size() >= max_tracked_keys) {
            failures.clear();
        }
    }
    failures[key].push_back(now);
}

bool LoginThrottle::blocked(const std::string& name_key, const std::string& address, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    return recent(by_name_, name_key, now) >= static_cast<std::size_t>(per_name_) ||
           recent(by_address_, address, now) >= static_cast<std::size_t>(per_address_);
}

void LoginThrottle::failed(const std::string& name_key, const std::string& address, std::int64_t now)
{
    std::lock_guard lock(mutex_);
    record(by_name_, name_key, now);
    record(by_address_, address, now);
}

void LoginThrottle::succeeded(const std::string& name_key)
{
    std::lock_guard lock(mutex_);
    by_name_.erase(name_key);
}

} // namespace satzwerk::server
