#pragma once

#include "store/records.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace satzwerk::server
{

// The sessions in use, with their accounts, so that a poll needs no
// database read for its token. An entry is only as good as what the server
// learns about changes, so every way of learning one ends here:
// - this server forgets a token or an account right after changing it;
// - follow() drops everything when the store's account counter has moved
//   (a change by another process);
// - whoever hears of changes otherwise (a notification from a shared
//   database) calls forget_user(), forget_token() or clear().
// Expiry needs nothing: the caller checks last_used at every use. It is
// used only with a store that keeps that counter (Store::change_counters).
class SessionCache
{
public:
    // With the store's current account counter. False when the caller's
    // counter is older than one seen before: it must then neither use nor
    // fill the cache.
    bool follow(std::int64_t accounts);

    // Taken before reading a session from the store; remember() ignores the
    // read when anything was forgotten meanwhile.
    std::uint64_t generation() const;

    std::optional<SessionRecord> find(const std::string& digest) const;
    void remember(const std::string& digest, const SessionRecord& session, std::uint64_t generation);
    void touched(const std::string& digest, std::int64_t when);

    void forget_token(const std::string& digest);
    void forget_user(const std::string& user_id);
    void clear();

private:
    void clear_locked();

    mutable std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::optional<std::int64_t> accounts_;
    std::unordered_map<std::string, SessionRecord> sessions_;
};

} // namespace satzwerk::server
