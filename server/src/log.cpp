#include "log.h"

#include "domain/clock.h"

#include <cstdio>
#include <string>

namespace satzwerk::server
{

namespace
{

void append_value(std::string& line, std::string_view value)
{
    bool plain = !value.empty();
    for (char c : value) {
        if (c == ' ' || c == '"' || c == '=' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            plain = false;
            break;
        }
    }
    if (plain) {
        line += value;
        return;
    }
    line += '"';
    for (char c : value) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            line += ' ';
        } else {
            line += c;
        }
    }
    line += '"';
}

} // namespace

void log_line(std::string_view level, std::string_view event, std::initializer_list<LogField> fields)
{
    std::string stamp = format_utc(now_seconds());
    stamp[10] = 'T'; // ISO 8601: date and time joined by T
    std::string line = "time=";
    line += stamp;
    line += "Z level=";
    line += level;
    line += " event=";
    line += event;
    for (const auto& [key, value] : fields) {
        line += ' ';
        line += key;
        line += '=';
        append_value(line, value);
    }
    line += '\n';
    // One write per line keeps lines from different threads apart.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace satzwerk::server
