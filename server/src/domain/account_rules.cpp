/*
 * Checks account and department names and passwords against fixed limits, throwing RuleViolation
 * with a text meant for the user. The three kinds of name share clean_name and differ only in
 * their NameRule; passwords are checked but never altered.
 */
#include "domain/account_rules.h"

#include "domain/rule_violation.h"
#include "domain/text_rules.h"

namespace satzwerk::server
{

namespace
{

struct NameRule {
    const char* subject; // "Der Benutzername"
    const char* missing; // the message for an empty name; null when empty is fine
    std::size_t max_chars;
    bool trimmed; // blanks around the name are dropped
};

constexpr NameRule username_rule{"Der Benutzername", "Bitte einen Benutzernamen eingeben.", max_username_chars, true};
// The one rule that accepts an empty name and keeps surrounding blanks.
constexpr NameRule display_name_rule{"Der Anzeigename", nullptr, max_display_name_chars, false};
constexpr NameRule department_name_rule{"Der Name", "Bitte einen Namen eingeben.", max_department_name_chars, true};

std::string clean_name(const std::string& text, const NameRule& rule)
{
    // Trimming comes first, so a username of blanks alone counts as empty, and outer blanks do not
    // use up the limit.
    std::string name = rule.trimmed ? trim(text) : text;
    if (name.empty() && rule.missing) {
        throw RuleViolation(rule.missing);
    }
    // The limit itself is allowed: 100 characters pass for a username, 101 do not.
    if (utf8_length(name) > rule.max_chars) {
        throw RuleViolation(std::string(rule.subject) + " darf höchstens " + std::to_string(rule.max_chars) +
                            " Zeichen lang sein.");
    }
    if (has_control_characters(name)) {
        throw RuleViolation(std::string(rule.subject) + " enthält unzulässige Zeichen.");
    }
    return name;
}

} // namespace

// Lengths from 8 to 1024 pass, both ends included. Blanks count, as nothing is trimmed.
void check_password(const std::string& password)
{
    const std::size_t length = utf8_length(password);
    if (length < min_password_chars) {
        throw RuleViolation("Das Passwort muss mindestens " + std::to_string(min_password_chars) +
                            " Zeichen lang sein.");
    }
    if (length > max_password_chars) {
        throw RuleViolation("Das Passwort darf höchstens " + std::to_string(max_password_chars) +
                            " Zeichen lang sein.");
    }
}

std::string clean_username(const std::string& username)
{
    return clean_name(username, username_rule);
}

std::string clean_display_name(const std::string& display_name)
{
    return clean_name(display_name, display_name_rule);
}

std::string clean_department_name(const std::string& name)
{
    return clean_name(name, department_name_rule);
}

} // namespace satzwerk::server
