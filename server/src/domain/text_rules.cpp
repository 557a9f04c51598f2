/*
 * Measures, trims, checks and folds UTF-8 text byte by byte, without locale or shared state.
 * Nothing validates the encoding: malformed input still gives some answer, and a sequence cut off
 * at the end is not read past it.
 */
#include "domain/text_rules.h"

namespace satzwerk::server
{

std::size_t utf8_length(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text) {
        // Continuation bytes look like 10xxxxxx; counting the others counts code points, so "ü"
        // (C3 BC) adds one.
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

std::string trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    // Empty or all blank: substr() would throw for npos.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

bool has_control_characters(std::string_view text)
{
    // Unsigned, or bytes from 0x80 would be negative where char is signed and pass for control
    // characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool has_blank_or_control(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps the lead byte's payload bits: E3 80 80 has length 3, mask 0x0F, and decodes to
        // 0x3000.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        if (code <= 0x20 || (code >= 0x7F && code <= 0xA0) || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
            code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F || code == 0x3000) {
            return true;
        }
    }
    return false;
}

std::string username_key(std::string_view username)
{
    std::string key;
    key.reserve(username.size());
    for (std::size_t i = 0; i < username.size(); ++i) {
        const auto c = static_cast<unsigned char>(username[i]);
        if (c >= 'A' && c <= 'Z') {
            key += static_cast<char>(c + 32);
            continue;
        }
        // Latin-1 capitals U+00C0..U+00DE (not U+00D7) are C3 80..C3 9E in UTF-8.
        if (c == 0xC3 && i + 1 < username.size()) {
            const auto next = static_cast<unsigned char>(username[i + 1]);
            key += static_cast<char>(c);
            // Small letters lie 0x20 higher: C3 84 (Ä) becomes C3 A4 (ä), while C3 9F (ß) stays.
            key += static_cast<char>(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20 : next);
            ++i;
            continue;
        }
        key += static_cast<char>(c);
    }
    return key;
}

} // namespace satzwerk::server
