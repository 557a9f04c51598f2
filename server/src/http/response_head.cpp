/*
 * Builds the head of an HTTP/1.1 answer as text in a string the caller owns, appending the parts
 * in the order they go over the wire and counting the body only by the size passed in.
 */
#include "http/response_head.h"

#include <boost/beast/http/status.hpp>

#include <charconv>

namespace satzwerk::server
{

namespace
{

void append_number(std::string& out, std::size_t number)
{
    // A 64-bit size has at most 20 decimal digits, so to_chars cannot run out of room here.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

bool has_body(int status)
{
    return status >= 200 && status != 204 && status != 304;
}

} // namespace

void write_response_head(std::string& out, const HttpResponse& response, std::size_t body_size, bool keep_alive)
{
    namespace http = boost::beast::http;
    out.clear();
    out += "HTTP/1.1 ";
    append_number(out, static_cast<std::size_t>(response.status));
    out += ' ';
    out += http::obsolete_reason(http::int_to_status(static_cast<unsigned>(response.status)));
    out += "\r\n";
    out += response.header_lines;
    for (const auto& [name, value] : response.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    // An empty body still gets "Content-Length: 0": on a connection that stays open the client
    // could not tell otherwise where the answer ends.
    if (has_body(response.status)) {
        out += "Content-Length: ";
        append_number(out, body_size);
        out += "\r\n";
    }
    if (!keep_alive) {
        out += "Connection: close\r\n";
    }
    out += "\r\n";
}

} // namespace satzwerk::server
