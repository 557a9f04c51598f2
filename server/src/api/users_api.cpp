/*
 * Creates, changes and deletes user accounts for administrators. Each handler validates the body
 * or the target first, then lets the store make the change, and turns the WriteResult into a
 * German error where it failed. The log line and the audit entry come after that check, so refused
 * changes leave neither. Changing or deleting an account also makes the session store forget that
 * user.
 */
#include "api/api_error.h"
#include "api/audit_trail.h"
#include "api/handlers.h"
#include "api/json_body.h"
#include "domain/account_rules.h"
#include "domain/text_rules.h"
#include "log.h"
#include "security/crypto.h"

namespace satzwerk::server
{

namespace
{

const char* const not_found_message = "Diesen Mitarbeiter gibt es nicht (mehr).";
const char* const last_admin_message = "Es muss mindestens ein aktiver Administrator bleiben.";

// Runs after the update, so the subject carries the name as now stored, or an empty one if the
// account has gone in the meantime. Only fields present in the changes enter the details.
void audit_user_change(ApiContext& context, const Call& call, const std::string& id, const UserChanges& changes)
{
    const auto user = context.store.user_by_id(id);
    const AuditSubject subject{"user", id, user ? user->username : ""};
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    if (changes.display_name) {
        details["displayName"] = *changes.display_name;
    }
    if (changes.department_ids) {
        details["departmentIds"] = *changes.department_ids;
    }
    if (changes.is_admin) {
        details["isAdmin"] = *changes.is_admin;
    }
    if (changes.active) {
        details["active"] = *changes.active;
    }
    if (!details.empty()) {
        audit(context, call, "user_changed", subject, details);
    }
    // A reset gets an entry of its own, without details, so the hash never enters the trail. A
    // request that changes a name and a password therefore leaves two entries.
    if (changes.password_hash) {
        audit(context, call, "password_reset", subject);
    }
}

} // namespace

Reply create_user(ApiContext& context, const Call& call)
{
    const auto body = parse_json_object(call.request.body);
    NewUser user;
    user.username = clean_username(required_string(body, "username"));
    user.username_key = username_key(user.username);
    // A missing display name is treated like an empty one, which the rule accepts.
    user.display_name = clean_display_name(optional_string(body, "displayName").value_or(""));
    const std::string password = required_string(body, "password");
    // Checked before hash_password, so an unacceptable password costs no hash.
    check_password(password);
    user.is_admin = optional_bool(body, "isAdmin").value_or(false);
    // The administrator knows this password, so the new user has to replace it.
    user.must_change_password = true;
    user.id = new_id();
    user.password_hash = hash_password(password);
    // The store's answer decides whether the name is taken. A lookup beforehand would leave a gap
    // in which another request could take it.
    if (context.store.create_user(user) == WriteResult::duplicate) {
        throw ApiError(409, "Der Benutzername „" + user.username + "“ ist bereits vergeben.");
    }
    log_line("info", "user_created",
             {{"user", call.user().username}, {"new_user", user.username}, {"admin", user.is_admin ? "1" : "0"}});
    audit(context, call, "user_created", {"user", user.id, user.username},
          {{"displayName", user.display_name}, {"isAdmin", user.is_admin}});
    return json_reply({{"id", user.id}});
}

Reply update_user(ApiContext& context, const Call& call)
{
    const std::string& id = call.id;
    const auto body = parse_json_object(call.request.body);
    const bool self = id == call.user().id;
    UserChanges changes;
    if (auto display_name = optional_string(body, "displayName")) {
        changes.display_name = clean_display_name(*display_name);
    }
    // An absent field stays empty in the changes and means that the stored value is kept.
    changes.department_ids = optional_id_list(body, "departmentIds");
    changes.is_admin = optional_bool(body, "isAdmin");
    changes.active = optional_bool(body, "active");
    if (auto password = optional_string(body, "password")) {
        // A stolen session must not be enough to take over the account.
        if (self) {
            throw ApiError(403, "Dein eigenes Passwort änderst du über „Passwort ändern“ mit deinem aktuellen "
                                "Passwort.");
        }
        check_password(*password);
        changes.password_hash = hash_password(*password);
        changes.must_change_password = true; // a start password
    }
    // Tests whether fields were given, not whether they differ: {"displayName":""} counts as a
    // change, {} does not.
    if (!changes.display_name && !changes.department_ids && !changes.is_admin && !changes.active &&
        !changes.password_hash) {
        throw ApiError(400, "Die Anfrage enthält keine Änderung.");
    }
    // An optional without a value does not equal false, so this fires only when the body says so
    // explicitly. The same holds for active below.
    if (self && changes.is_admin == false) {
        throw ApiError(403, "Du kannst dir die Administratorrechte nicht selbst entziehen.");
    }
    if (self && changes.active == false) {
        throw ApiError(403, "Du kannst dein eigenes Konto nicht deaktivieren.");
    }
    const WriteResult result = context.store.update_user(id, changes);
    // Stays ahead of the switch, whose error cases throw; this way it runs whatever the store
    // answered.
    context.sessions.forget_user(id);
    switch (result) {
    case WriteResult::ok:
        break;
    case WriteResult::unknown_reference:
        throw ApiError(400, "Unter den Abteilungen ist eine, die es nicht gibt.");
    // The self checks above do not cover this: two administrators could remove each other's
    // rights, so the store has the last word.
    case WriteResult::last_admin:
        throw ApiError(409, last_admin_message);
    default:
        throw ApiError(404, not_found_message);
    }
    log_line("info", "user_changed",
             {{"user", call.user().username}, {"changed_user", id}, {"password", changes.password_hash ? "1" : "0"}});
    audit_user_change(context, call, id, changes);
    return ok_reply();
}

Reply delete_user(ApiContext& context, const Call& call)
{
    const std::string& id = call.id;
    if (id == call.user().id) {
        throw ApiError(403, "Du kannst dein eigenes Konto nicht löschen.");
    }
    // Read before the deletion, because the audit entry below needs the names and the record is
    // gone by then.
    const auto target = context.store.user_by_id(id);
    const WriteResult result = context.store.delete_user(id);
    context.sessions.forget_user(id);
    switch (result) {
    case WriteResult::ok:
        break;
    case WriteResult::last_admin:
        throw ApiError(409, last_admin_message);
    // Any other result is reported as an account that no longer exists, for example when someone
    // else deleted it first.
    default:
        throw ApiError(404, not_found_message);
    }
    log_line("info", "user_deleted", {{"user", call.user().username}, {"deleted_user", id}});
    audit(context, call, "user_deleted", {"user", id, target ? target->username : ""},
          {{"displayName", target ? target->display_name : ""}});
    return ok_reply();
}

} // namespace satzwerk::server
