/*
 * Sets up or recovers an administrator account directly in the store, without a signed-in caller.
 * Both functions follow the same path: check a given password or generate one, hash it, write the
 * account, then print the credentials. A generated password must be changed at the next sign-in, a
 * given one need not be. Printing comes last, so no credentials appear for an account that was not
 * written.
 */
#include "bootstrap.h"

#include "domain/account_rules.h"
#include "domain/clock.h"
#include "domain/rule_violation.h"
#include "domain/text_rules.h"
#include "log.h"
#include "security/crypto.h"

#include <cstdio>

namespace satzwerk::server
{

namespace
{

// Only a generated password is shown in clear; for a given one the text names its source instead.
void print_credentials(const char* headline, const std::string& name, const std::string& password, bool generated)
{
    std::printf("%s\n  Benutzername: %s\n  %s: %s\n", headline, name.c_str(), generated ? "Startpasswort" : "Passwort",
                generated ? password.c_str() : "(aus SATZWERK_ADMIN_PASSWORD)");
    if (generated) {
        std::printf("Das Startpasswort wird nur jetzt angezeigt. Beim ersten Anmelden muss ein eigenes Passwort "
                    "festgelegt werden.\n");
    }
    // Output to a pipe or file is buffered, and a process that keeps running might hold back the
    // one display of the password for a long time.
    std::fflush(stdout);
}

// Checks a given password; explains on stderr why it is refused.
bool usable(const std::optional<std::string>& password)
{
    // No password is fine here, since the callers then generate one.
    if (!password) {
        return true;
    }
    try {
        check_password(*password);
        return true;
    } catch (const RuleViolation& error) {
        log_line("error", "admin_password_refused", {{"reason", error.what()}});
        return false;
    }
}

} // namespace

bool create_first_admin(Store& store, const std::string& name, const std::optional<std::string>& password)
{
    // With any account present, neither name nor password is looked at, so a bad value in the
    // settings does not stop a later start.
    if (store.user_count() > 0) {
        return true;
    }
    if (!usable(password)) {
        return false;
    }
    NewUser user;
    try {
        user.username = clean_username(name);
    } catch (const RuleViolation& error) {
        log_line("error", "admin_name_refused", {{"reason", error.what()}});
        return false;
    }
    const bool generated = !password;
    const std::string secret = generated ? generate_password() : *password;
    user.id = new_id();
    user.username_key = username_key(user.username);
    user.display_name = "Administrator";
    user.password_hash = hash_password(secret);
    user.is_admin = true;
    user.must_change_password = generated;
    if (store.create_user(user) != WriteResult::ok) {
        return true; // another process created it at the same moment
    }
    log_line("info", "first_admin_created", {{"user", user.username}, {"generated", generated ? "1" : "0"}});
    print_credentials("Satzwerk: erster Administrator angelegt.", user.username, secret, generated);
    return true;
}

int reset_password(Store& store, const std::string& name, const std::optional<std::string>& password)
{
    // The key is built as at creation, from the trimmed name, so the lookup finds the account by
    // the same normal form.
    const auto user = store.user_by_name_key(username_key(trim(name)));
    if (!user) {
        std::fprintf(stderr, "Kein Konto mit dem Benutzernamen \"%s\".\n", name.c_str());
        return 1;
    }
    if (!usable(password)) {
        return 1;
    }
    const bool generated = !password;
    const std::string secret = generated ? generate_password() : *password;
    UserChanges changes;
    changes.password_hash = hash_password(secret);
    changes.must_change_password = generated;
    // Rights and activity are set along with the password, so that the account can administer
    // again even if it had been demoted or deactivated.
    changes.is_admin = true;
    changes.active = true;
    // The account may have vanished since the lookup; then nothing is printed as a new password.
    if (store.update_user(user->id, changes) != WriteResult::ok) {
        std::fprintf(stderr, "Das Konto \"%s\" konnte nicht geändert werden.\n", name.c_str());
        return 1;
    }
    // Also for a running server, which reads the throttle's memory from the store.
    store.forget_login_failures(username_key(user->username));
    log_line("info", "password_reset", {{"user", user->username}});
    AuditEntry entry;
    entry.at = now_seconds();
    // There is no signed-in user to name, so the command stands in as the actor.
    entry.actor.name = "reset-password";
    entry.action = "password_reset";
    entry.subject_type = "user";
    entry.subject_id = user->id;
    entry.subject_name = user->username;
    entry.details_json = R"({"isAdmin":true,"active":true})";
    store.record_audit(entry);
    print_credentials("Satzwerk: Passwort zurückgesetzt (Administratorrechte, aktiv, alle Sitzungen beendet).",
                      user->username, secret, generated);
    return 0;
}

} // namespace satzwerk::server
