/*
 * Decodes percent escapes and looks up query parameters, splitting the query at '&' and '=' before
 * decoding, so that escaped separators stay part of a value.
 */
#include "api/url_query.h"

namespace satzwerk::server
{

namespace
{

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// On failure, out keeps what was decoded before the broken escape. A '+' is copied as it is, not
// turned into a blank.
bool percent_decode(std::string_view in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) {
            return false;
        }
        const int high = hex_value(in[i + 1]);
        const int low = hex_value(in[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter A.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

std::string query_parameter(std::string_view query, std::string_view name)
{
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // Names are compared undecoded. The first match decides, even when its value is missing or
        // broken and the result is empty.
        if (pair.substr(0, eq) == name) {
            std::string value;
            if (eq != std::string_view::npos && percent_decode(pair.substr(eq + 1), value)) {
                return value;
            }
            return {};
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return {};
}

} // namespace satzwerk::server
