#pragma once

#include <cstddef>
#include <string>

namespace satzwerk::server
{

constexpr std::size_t min_password_chars = 8;
constexpr std::size_t max_password_chars = 1024;
constexpr std::size_t max_username_chars = 100;
constexpr std::size_t max_display_name_chars = 200;
constexpr std::size_t max_department_name_chars = 200;

// Each throws RuleViolation with the German reason, or returns the cleaned value.
void check_password(const std::string& password);
std::string clean_username(const std::string& username);
std::string clean_display_name(const std::string& display_name);
std::string clean_department_name(const std::string& name);

} // namespace satzwerk::server
