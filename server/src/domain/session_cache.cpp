/*
 * Keeps session records by token digest behind one mutex, with a generation number that guards
 * against stale fills. A caller takes the generation, reads the store, then hands both to
 * remember(), which drops the record if a forget or clear came between. follow() ties the contents
 * to the newest account counter seen.
 */
#include "domain/session_cache.h"

namespace satzwerk::server
{

namespace
{

// Far more than sessions in use; beyond it the cache starts afresh.
constexpr std::size_t max_sessions = 100000;

} // namespace

bool SessionCache::follow(std::int64_t accounts)
{
    std::lock_guard lock(mutex_);
    if (accounts_ && accounts < *accounts_) {
        return false;
    }
    // An empty accounts_ also compares unequal, so the first call clears the cache and adopts the
    // counter.
    if (accounts_ != accounts) {
        clear_locked();
        accounts_ = accounts;
    }
    return true;
}

std::uint64_t SessionCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

std::optional<SessionRecord> SessionCache::find(const std::string& digest) const
{
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(digest); it != sessions_.end()) {
        return it->second;
    }
    return std::nullopt;
}

void SessionCache::remember(const std::string& digest, const SessionRecord& session, std::uint64_t generation)
{
    std::lock_guard lock(mutex_);
    if (generation != generation_) {
        return;
    }
    if (sessions_.size() >= max_sessions) {
        sessions_.clear(); // nothing changed: the generation stays
    }
    sessions_.insert_or_assign(digest, session);
}

void SessionCache::touched(const std::string& digest, std::int64_t when)
{
    std::lock_guard lock(mutex_);
    // last_used only moves forward, so updates arriving out of order cannot set it back.
    if (auto it = sessions_.find(digest); it != sessions_.end() && it->second.last_used < when) {
        it->second.last_used = when;
    }
}

void SessionCache::forget_token(const std::string& digest)
{
    std::lock_guard lock(mutex_);
    // Raised even when the digest is not cached, because a read of that session may be on its way
    // to remember().
    ++generation_;
    sessions_.erase(digest);
}

void SessionCache::forget_user(const std::string& user_id)
{
    std::lock_guard lock(mutex_);
    ++generation_;
    std::erase_if(sessions_, [&](const auto& entry) { return entry.second.user.id == user_id; });
}

void SessionCache::clear()
{
    std::lock_guard lock(mutex_);
    clear_locked();
}

void SessionCache::clear_locked()
{
    ++generation_;
    sessions_.clear();
}

} // namespace satzwerk::server
