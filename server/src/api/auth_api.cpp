/*
 * Handles signing in and out, the caller's own record and the change of one's own password. Both
 * password checks follow the same path: the throttle is asked for an attempt first, then the
 * password is verified, and succeeded is reported only after a match. Signing in stores the digest
 * of a new token and returns the token itself. Failures leave as ApiError with the message to
 * show.
 */
#include "api/api_error.h"
#include "api/audit_trail.h"
#include "api/authentication.h"
#include "api/handlers.h"
#include "api/json_body.h"
#include "api/user_json.h"
#include "domain/account_rules.h"
#include "domain/clock.h"
#include "domain/text_rules.h"
#include "log.h"
#include "security/crypto.h"

namespace satzwerk::server
{

namespace
{

const char* const throttled_message =
    "Zu viele fehlgeschlagene Anmeldeversuche. Bitte warte einige Minuten und versuche es dann erneut.";

// The name as typed, cut short: it may be anything a stranger sends.
void audit_failed_login(ApiContext& context, const Call& call, const std::optional<UserRecord>& user,
                        const std::string& typed_name, const char* reason)
{
    // A known user is logged under the stored name; otherwise at most 100 bytes of the typed one
    // are kept.
    const std::string name = user ? user->username : typed_name.substr(0, 100);
    audit(context, call, "login_failed", {"user", user ? user->id : "", name}, {{"reason", reason}});
}

struct Credentials {
    std::string typed_name;
    std::string name_key;
    std::string password;
};

Credentials read_credentials(const HttpRequest& request)
{
    const auto body = parse_json_object(request.body);
    const auto username = optional_string(body, "username");
    const auto password = optional_string(body, "password");
    // The password is tested untrimmed, so one made of spaces passes here, while a user name made
    // of spaces does not.
    if (!username || !password || trim(*username).empty() || password->empty()) {
        throw ApiError(400, "Bitte Benutzername und Passwort eingeben.");
    }
    return {std::string(trim(*username)), username_key(trim(*username)), *password};
}

[[noreturn]] void refuse_throttled(const HttpRequest& request)
{
    log_line("warn", "login_throttled", {{"client", request.client_address}});
    throw ApiError(429, throttled_message);
}

} // namespace

bool check_login_before_hashing(ApiContext& context, const HttpRequest& request)
{
    const Credentials credentials = read_credentials(request);
    // Uses outlook, not attempt: the attempt itself is made in login, which reads the credentials
    // again.
    const LoginOutlook outlook = context.throttle.outlook(credentials.name_key, request.client_address, now_seconds());
    if (outlook.gate == LoginGate::closed) {
        refuse_throttled(request);
    }
    return outlook.known_pair;
}

Reply login(ApiContext& context, const Call& call)
{
    const HttpRequest& request = call.request;
    const Credentials credentials = read_credentials(request);
    const std::string& key = credentials.name_key;
    const std::int64_t now = now_seconds();
    // The attempt counts as failed from here on, so each exception before succeeded leaves it
    // counted.
    const LoginGate gate = context.throttle.attempt(key, request.client_address, now);
    if (gate == LoginGate::closed) {
        refuse_throttled(request);
    }
    auto user = context.store.user_by_name_key(key);
    const std::string& password = credentials.password;
    // An unknown name also goes through a password check, whose result is dropped for false, so
    // that the time taken does not tell whether the name exists.
    const bool valid = user ? verify_password(password, user->password_hash) : (verify_against_dummy(password), false);
    if (!valid) {
        log_line("info", "login_failed", {{"client", request.client_address}});
        audit_failed_login(context, call, user, credentials.typed_name, user ? "wrong_password" : "unknown_user");
        // In this state a wrong password gets the same answer as a closed gate, while a correct
        // one still signs in.
        if (gate == LoginGate::only_if_correct) {
            throw ApiError(429, throttled_message);
        }
        throw ApiError(401, "Benutzername oder Passwort falsch.");
    }
    // Tested only after the password matched, so the state of an account is told just to someone
    // who knows its password. The attempt stays counted as failed.
    if (!user->active) {
        audit_failed_login(context, call, user, credentials.typed_name, "inactive");
        throw ApiError(403, "Dieses Konto ist deaktiviert. Bitte wende dich an die Verwaltung.");
    }
    context.throttle.succeeded(key, request.client_address, now);
    const std::string token = new_session_token();
    // With the default of 30 days the cutoff lies 2592000 seconds before now.
    context.store.delete_sessions_idle_since(now - context.settings.session_idle_seconds);
    // The store gets only the digest; the token itself leaves in the reply and cannot be looked up
    // later.
    context.store.create_session(token_digest(token), user->id, now);
    context.store.record_login(user->id, now);
    log_line("info", "login", {{"user", user->username}, {"client", request.client_address}});
    // The call has no signed-in caller yet, so the audit entry needs the actor handed in.
    const Actor actor{user->id, shown_name(*user)};
    audit(context, call, "login", {"user", user->id, user->username}, nlohmann::ordered_json::object(), &actor);
    return json_reply({{"token", token}, {"user", user_summary(*user)}});
}

Reply logout(ApiContext& context, const Call& call)
{
    const std::string digest = bearer_digest(call.request);
    // Without a digest there is no session to end, and the answer is still a success.
    if (!digest.empty()) {
        end_session(context, digest);
    }
    return ok_reply();
}

Reply get_me(ApiContext&, const Call& call)
{
    return json_reply({{"user", user_summary(call.user())}});
}

Reply change_own_password(ApiContext& context, const Call& call)
{
    const HttpRequest& request = call.request;
    // Needs a signed-in caller; the pointer is followed without a test.
    const Caller& caller = *call.caller;
    const auto body = parse_json_object(request.body);
    const std::string current = required_string(body, "currentPassword");
    const std::string wanted = required_string(body, "newPassword");
    // Comes before the throttle, so a new password that is refused here costs no attempt.
    check_password(wanted);
    const std::string key = username_key(caller.user.username);
    const std::int64_t now = now_seconds();
    const LoginGate gate = context.throttle.attempt(key, request.client_address, now);
    if (gate == LoginGate::closed) {
        throw ApiError(429, throttled_message);
    }
    if (!verify_password(current, caller.user.password_hash)) {
        if (gate == LoginGate::only_if_correct) {
            throw ApiError(429, throttled_message);
        }
        throw ApiError(400, "Das aktuelle Passwort ist falsch.");
    }
    // The attempt was counted as a failure until now.
    context.throttle.succeeded(key, request.client_address, now);
    // Compared only after the current password was verified, so this answer confirms nothing to
    // someone who guessed it.
    if (wanted == current) {
        throw ApiError(400, "Das neue Passwort muss sich vom bisherigen unterscheiden.");
    }
    UserChanges changes;
    changes.password_hash = hash_password(wanted);
    changes.must_change_password = false;
    // Names the session this call came in on as the one to keep.
    changes.keep_session_digest = caller.session_digest;
    const WriteResult result = context.store.update_user(caller.user.id, changes);
    // Done before the result is looked at, so the cache drops this user even when the write
    // failed.
    context.sessions.forget_user(caller.user.id);
    if (result != WriteResult::ok) {
        throw ApiError(401, session_expired_message);
    }
    log_line("info", "password_changed", {{"user", caller.user.username}});
    audit(context, call, "password_changed", {"user", caller.user.id, caller.user.username});
    // The caller's record dates from before the change and may still demand a new password, so the
    // reply is built from a fresh one.
    const auto user = context.store.user_by_id(caller.user.id);
    if (!user) {
        throw ApiError(401, session_expired_message);
    }
    return json_reply({{"user", user_summary(*user)}});
}

} // namespace satzwerk::server
