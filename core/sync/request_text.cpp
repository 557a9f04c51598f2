#include "core/sync/request_text.h"

namespace satzwerk
{
namespace
{

bool needs_encoding_in_query(unsigned char c)
{
    return c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\'';
}

} // namespace

bool is_valid_header_value(std::string_view value)
{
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
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace satzwerk
