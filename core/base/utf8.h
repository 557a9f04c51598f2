#pragma once

#include <cstddef>
#include <string_view>

namespace satzwerk
{

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Length of the well-formed UTF-8 sequence that starts at `at` (1 to 4), or 0
// when the bytes there are not one. For scanners that check as they go.
inline std::size_t utf8_sequence_at(std::string_view text, std::size_t at)
{
    const std::size_t n = text.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    auto continuation = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
    const unsigned char c = byte(at);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!continuation(at + 1) || !continuation(at + 2))
            return 0;
        const unsigned char c1 = byte(at + 1);
        return (c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) ? 0 : 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!continuation(at + 1) || !continuation(at + 2) || !continuation(at + 3))
            return 0;
        const unsigned char c1 = byte(at + 1);
        return (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F) ? 0 : 4;
    }
    return 0;
}

} // namespace satzwerk
