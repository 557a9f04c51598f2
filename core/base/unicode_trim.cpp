/*
 * Narrows a view from the front and then from the back, one UTF-8 sequence at a time, until the
 * outer sequence is no white space. Nothing is copied: the result points into the caller's text
 * and must not outlive it. A text of white space alone gives an empty view.
 */
#include "core/base/unicode_trim.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace satzwerk
{
namespace
{

bool is_white_space(char32_t c)
{
    static constexpr std::array<char32_t, 13> singles = {0x20,   0x85,   0xA0, 0x1680, 0x2028, 0x2029, 0x202F,
                                                         0x205F, 0x3000, 0x09, 0x0A,   0x0B,   0x0C};
    return c == 0x0D || (c >= 0x2000 && c <= 0x200A) || std::find(singles.begin(), singles.end(), c) != singles.end();
}

// Length of the UTF-8 sequence led by `lead`, 0 for a byte that cannot lead.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Expects a whole sequence of one to four bytes: 0xE2 0x80 0x89 gives 0x2000 + 0 + 9 = 0x2009.
char32_t decode(std::string_view seq)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(seq[i]); };
    switch (seq.size()) {
    case 1:
        return byte(0);
    case 2:
        return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) | (char32_t(byte(2) & 0x3F) << 6) |
               (byte(3) & 0x3F);
    }
}

} // namespace

std::string_view trim_unicode_space(std::string_view text)
{
    // From the front: decode one sequence at a time.
    while (!text.empty()) {
        std::size_t len = sequence_length(static_cast<unsigned char>(text[0]));
        // The length is compared first: substr would shorten a cut-off sequence, and decode would
        // read it as a different one.
        if (len == 0 || len > text.size() || !is_white_space(decode(text.substr(0, len))))
            break;
        text.remove_prefix(len);
    }
    // From the back: find the lead byte of the last sequence.
    while (!text.empty()) {
        // Goes back over at most three continuation bytes, as a sequence has four bytes at most.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t len = sequence_length(static_cast<unsigned char>(text[start]));
        // The lead must announce just the bytes found; a stray continuation byte has length 0 and
        // ends the loop.
        if (len != text.size() - start || !is_white_space(decode(text.substr(start))))
            break;
        text.remove_suffix(len);
    }
    return text;
}

} // namespace satzwerk
