#include "log.h"

#include "domain/clock.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace satzwerk::server
{

namespace
{

constexpr std::size_t batch_size = 16 * 1024;

// Request lines not yet written: the log's own buffer, shared by all threads.
struct PendingLines {
    std::mutex mutex;
    std::string text;
};

PendingLines& pending()
{
    static PendingLines lines;
    return lines;
}

std::string take_pending()
{
    auto& lines = pending();
    std::lock_guard lock(lines.mutex);
    std::string text;
    text.swap(lines.text);
    return text;
}

void write_out(const std::string& text)
{
    // One write per call keeps lines from different threads apart.
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
}

// The time of the line; formatted once per second and thread.
const std::string& time_stamp()
{
    thread_local std::int64_t second = -1;
    thread_local std::string stamp;
    const std::int64_t now = now_seconds();
    if (now != second) {
        second = now;
        stamp = format_utc(now);
        stamp[10] = 'T'; // ISO 8601: date and time joined by T
        stamp += 'Z';
    }
    return stamp;
}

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

void append_line(std::string& text, std::string_view level, std::string_view event,
                 std::initializer_list<LogField> fields)
{
    text += "time=";
    text += time_stamp();
    text += " level=";
    text += level;
    text += " event=";
    text += event;
    for (const auto& [key, value] : fields) {
        text += ' ';
        text += key;
        text += '=';
        append_value(text, value);
    }
    text += '\n';
}

} // namespace

void log_line(std::string_view level, std::string_view event, std::initializer_list<LogField> fields)
{
    // Gathered request lines go first, so that the log keeps its order.
    std::string text = take_pending();
    append_line(text, level, event, fields);
    write_out(text);
}

void log_request_line(std::initializer_list<LogField> fields)
{
    std::string line;
    line.reserve(160);
    append_line(line, "info", "request", fields);
    std::string batch;
    {
        auto& lines = pending();
        std::lock_guard lock(lines.mutex);
        lines.text += line;
        if (lines.text.size() >= batch_size) {
            batch.swap(lines.text);
        }
    }
    write_out(batch);
}

void flush_log()
{
    write_out(take_pending());
}

} // namespace satzwerk::server
