/*
 * Copies a text byte by byte into a new string and escapes three characters on the way.
 */
#include "core/base/html_text.h"

namespace satzwerk
{

std::string escape_html(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Quotes pass unchanged, so the result does not suit attribute values.
        default:
            out += c;
        }
    }
    return out;
}

} // namespace satzwerk
