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

// The same for the line every request leaves, at level info. These lines are
// gathered and written in batches, so that a busy server does not pay one
// write per request: when enough have gathered, before any other line, and at
// flush_log().
void log_request_line(std::initializer_list<LogField> fields);

// Writes the gathered request lines. The server calls it every second and
// when it stops.
void flush_log();

} // namespace satzwerk::server
