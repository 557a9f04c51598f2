#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace satzwerk::server
{

// Number of code points in valid UTF-8.
std::size_t utf8_length(std::string_view text);

// Without leading and trailing blanks, tabs and line breaks.
std::string trim(std::string_view text);

bool has_control_characters(std::string_view text);

// Whether valid UTF-8 holds white space of any script (the Unicode property
// White_Space: blanks, tabs, line breaks, the no-break and ideographic
// spaces and their kin) or a control character, C1 included.
bool has_blank_or_control(std::string_view text);

// The form in which user names are compared: ASCII and Latin-1 letters in
// lower case, so "Anna.Schmidt" and "anna.schmidt" are the same account.
std::string username_key(std::string_view username);

} // namespace satzwerk::server
