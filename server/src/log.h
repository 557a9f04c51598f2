#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

namespace satzwerk::server
{

using LogField = std::pair<std::string_view, std::string_view>;

// One line of key=value pairs on stderr, starting with the UTC time, the
// level and the event name. Values with blanks or quotes are quoted.
// Never pass a password or a token.
void log_line(std::string_view level, std::string_view event, std::initializer_list<LogField> fields = {});

} // namespace satzwerk::server
