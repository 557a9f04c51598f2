#include "domain/account_rules.h"

#include "api/api_error.h"
#include "domain/text_rules.h"

namespace satzwerk::server
{

void check_password(const std::string& password)
{
    const std::size_t length = utf8_length(password);
    if (length < min_password_chars) {
        throw ApiError(400, "Das Passwort muss mindestens 8 Zeichen lang sein.");
    }
    if (length > max_password_chars) {
        throw ApiError(400, "Das Passwort darf höchstens 1024 Zeichen lang sein.");
    }
}

std::string clean_username(const std::string& username)
{
    std::string name = trim(username);
    if (name.empty()) {
        throw ApiError(400, "Bitte einen Benutzernamen eingeben.");
    }
    if (utf8_length(name) > max_username_chars) {
        throw ApiError(400, "Der Benutzername darf höchstens 100 Zeichen lang sein.");
    }
    if (has_control_characters(name)) {
        throw ApiError(400, "Der Benutzername enthält unzulässige Zeichen.");
    }
    return name;
}

std::string clean_display_name(const std::string& display_name)
{
    if (utf8_length(display_name) > max_display_name_chars) {
        throw ApiError(400, "Der Anzeigename darf höchstens 200 Zeichen lang sein.");
    }
    if (has_control_characters(display_name)) {
        throw ApiError(400, "Der Anzeigename enthält unzulässige Zeichen.");
    }
    return display_name;
}

std::string clean_department_name(const std::string& name)
{
    std::string cleaned = trim(name);
    if (cleaned.empty()) {
        throw ApiError(400, "Bitte einen Namen eingeben.");
    }
    if (utf8_length(cleaned) > max_department_name_chars) {
        throw ApiError(400, "Der Name darf höchstens 200 Zeichen lang sein.");
    }
    if (has_control_characters(cleaned)) {
        throw ApiError(400, "Der Name enthält unzulässige Zeichen.");
    }
    return cleaned;
}

} // namespace satzwerk::server
