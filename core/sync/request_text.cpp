/*
 * Checks and shapes the text of a request: the header value, the scheme and query of the address,
 * and the host the token may go to. The functions work on their arguments alone and share no
 * state, so they can be called from any thread.
 */
#include "core/sync/request_text.h"

namespace satzwerk
{
namespace
{

// "%" is not in the set, so an escape already present, such as "%20", is not encoded twice.
bool needs_encoding_in_query(unsigned char c)
{
    return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\'';
}

// Only `text` is folded, and only A-Z; `prefix` must be given in lower case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

// A dotted quad of four decimal parts of at most three digits each (0-255).
bool is_dotted_quad_in_127(std::string_view host)
{
    int part = 0;
    int value = -1;
    int digits = 0;
    int first = -1;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (digits == 0 || value > 255)
                return false;
            if (part == 0)
                first = value;
            ++part;
            value = -1;
            digits = 0;
            continue;
        }
        if (host[i] < '0' || host[i] > '9' || ++digits > 3)
            return false;
        value = (value < 0 ? 0 : value * 10) + (host[i] - '0');
    }
    return part == 4 && first == 127;
}

} // namespace

bool is_valid_header_value(std::string_view value)
{
    // Unsigned, because bytes from 0x80 up could be negative as plain char and would then be taken
    // for control characters.
    for (unsigned char c : value) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

std::string wire_url(std::string_view address)
{
    const std::size_t fragment = address.find('#');
    if (fragment != std::string_view::npos)
        address = address.substr(0, fragment);
    const std::size_t query = address.find('?');
    if (query == std::string_view::npos)
        return std::string(address);

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(address.substr(0, query + 1));
    for (unsigned char c : address.substr(query + 1)) {
        if (needs_encoding_in_query(c)) {
            // One "%" and two hex digits per byte: a blank (0x20) becomes "%20", and a two-byte
            // UTF-8 character becomes two such groups.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool has_web_scheme(std::string_view address)
{
    return starts_with_ignoring_case(address, "http://") || starts_with_ignoring_case(address, "https://");
}

bool is_loopback_host(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Equal length turns the prefix test into a full comparison, so "localhost.example" does not
    // match.
    if (host.size() == std::string_view("localhost").size() && starts_with_ignoring_case(host, "localhost"))
        return true;
    return host == "::1" || is_dotted_quad_in_127(host);
}

bool may_send_token(bool https, std::string_view host)
{
    return https || is_loopback_host(host);
}

} // namespace satzwerk
