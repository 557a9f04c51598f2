/*
 * Turns a request's bearer token into a Caller or refuses it. The token is looked up by its
 * digest, which keys both the store and the session cache. admit() asks the cache when the store's
 * change counters allow it, else the store, and throws ApiError on refusal. admit_from_memory()
 * makes no store call and returns nothing wherever admit() would have to refuse, end or touch the
 * session.
 */
#include "api/authentication.h"

#include "api/api_error.h"
#include "domain/clock.h"
#include "security/crypto.h"

namespace satzwerk::server
{

namespace
{

// Sessions are touched at most this often, so polling stays free of writes.
constexpr std::int64_t touch_interval_seconds = 60;

// The scheme is compared without regard to case and includes its space. A header of just "Bearer "
// is rejected by the length check, so a true result means at least one character follows.
bool starts_with_bearer(const std::string& header)
{
    constexpr std::string_view scheme = "bearer ";
    if (header.size() <= scheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) {
            return false;
        }
    }
    return true;
}

bool is_expired(const ApiContext& context, const SessionRecord& session, std::int64_t now)
{
    // A session idle for exactly session_idle_seconds is still valid. Since last_used is only
    // renewed once it is a minute old, a session may expire up to a minute early.
    return session.last_used < now - context.settings.session_idle_seconds;
}

// Whether a signed-in caller may call a route of this access (admit() says
// why not, with 403).
bool has_rights(const UserRecord& user, Access access)
{
    return (access != Access::admin || user.is_admin) && (access == Access::signed_in || !user.must_change_password);
}

// The session from memory when the cache may answer, else from the store
// (and then kept).
std::optional<SessionRecord> find_session(ApiContext& context, const std::string& digest,
                                          const std::optional<ChangeCounters>& counters)
{
    // Without counters the store cannot say when others changed a session, so
    // every request asks it.
    SessionCache& cache = context.sessions;
    const bool cache_usable = counters && cache.follow(counters->accounts);
    if (cache_usable) {
        if (auto session = cache.find(digest)) {
            return session;
        }
    }
    // Taken before the store is read, so remember() gets the cache's state from before the read;
    // taken later, it would hide a change made in between.
    const std::uint64_t generation = cache.generation();
    auto session = context.store.session(digest);
    if (session && cache_usable) {
        cache.remember(digest, *session, generation);
    }
    return session;
}

Caller authenticate(ApiContext& context, const HttpRequest& request)
{
    const std::string digest = bearer_digest(request);
    if (digest.empty()) {
        throw ApiError(401, "Bitte melde dich an.");
    }
    // Read before the session: a change in between then leaves the counters too old, never newer
    // than the data they are returned with.
    auto counters = context.store.change_counters();
    auto session = find_session(context, digest, counters);
    const std::int64_t now = now_seconds();
    const bool expired = session && is_expired(context, *session, now);
    if (!session || expired || !session->user.active) {
        if (session) {
            end_session(context, digest);
        }
        throw ApiError(401, session_expired_message);
    }
    // With last_used at 1000, a request at 1059 writes nothing and one at 1060 does. The cached
    // copy must move along, or later requests answered from it would each write again.
    if (now - session->last_used >= touch_interval_seconds) {
        context.store.touch_session(digest, now);
        context.sessions.touched(digest, now);
    }
    return {std::move(session->user), digest, counters};
}

} // namespace

const char* const must_change_password_message = "Bitte lege zuerst ein eigenes Passwort fest.";
const char* const session_expired_message = "Deine Sitzung ist abgelaufen. Bitte melde dich erneut an.";

std::string bearer_digest(const HttpRequest& request)
{
    if (!starts_with_bearer(request.authorization)) {
        return {};
    }
    const std::string token = request.authorization.substr(7);
    return token.empty() ? std::string() : token_digest(token);
}

void end_session(ApiContext& context, const std::string& digest)
{
    // The store goes first; otherwise a parallel request could load the session back into the
    // cache after it was forgotten there.
    context.store.delete_session(digest);
    context.sessions.forget_token(digest);
}

std::optional<Caller> admit(ApiContext& context, const HttpRequest& request, Access access)
{
    if (access == Access::open) {
        return std::nullopt;
    }
    Caller caller = authenticate(context, request);
    if (access == Access::admin && !caller.user.is_admin) {
        throw ApiError(403, "Dafür brauchst du Administratorrechte.");
    }
    if (access != Access::signed_in && caller.user.must_change_password) {
        throw ApiError(403, must_change_password_message);
    }
    return caller;
}

std::optional<Caller> admit_from_memory(ApiContext& context, const HttpRequest& request, Access access,
                                        const ChangeCounters& counters)
{
    if (access == Access::open) {
        return std::nullopt;
    }
    std::string digest = bearer_digest(request);
    if (digest.empty() || !context.sessions.follow(counters.accounts)) {
        return std::nullopt;
    }
    auto session = context.sessions.find(digest);
    const std::int64_t now = now_seconds();
    // Anything that must be refused, ended or touched goes the usual way.
    if (!session || !session->user.active || is_expired(context, *session, now) ||
        now - session->last_used >= touch_interval_seconds || !has_rights(session->user, access)) {
        return std::nullopt;
    }
    return Caller{std::move(session->user), std::move(digest), counters};
}

} // namespace satzwerk::server
