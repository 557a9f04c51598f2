#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace satzwerk::json_bytes
{

// Eight bytes of text at once, for the JSON reader and writer to skip runs
// of plain characters quickly.
inline std::uint64_t word_at(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

inline constexpr std::uint64_t kOnes = 0x0101010101010101;
inline constexpr std::uint64_t kHighs = 0x8080808080808080;

// The high bit of each byte of `word` below `limit` (at most 128) is set; the
// lowest set bit is exact, bits above it may be set in error.
inline std::uint64_t has_below(std::uint64_t word, std::uint64_t limit)
{
    return (word - kOnes * limit) & ~word & kHighs;
}

inline std::uint64_t has_byte(std::uint64_t word, unsigned char byte)
{
    return has_below(word ^ (kOnes * byte), 1);
}

// The count of bytes from `at` before the first quote, backslash, control
// character or byte of a UTF-8 sequence, or up to `end`: the run a JSON
// string reader or writer may copy as it is. Sixteen bytes a step where the
// processor has SSE2, eight otherwise.
inline std::size_t plain_length(const char* at, const char* end)
{
    const char* const start = at;
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i blank = _mm_set1_epi8(0x20);
    while (end - at >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Compared as signed bytes, 0x80 and above are below the blank as well.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                          _mm_cmplt_epi8(chunk, blank));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask != 0)
            return static_cast<std::size_t>(at - start) + static_cast<std::size_t>(std::countr_zero(mask));
        at += 16;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        while (end - at >= 8) {
            const std::uint64_t word = word_at(at);
            const std::uint64_t stop =
                has_below(word, 0x20) | has_byte(word, '"') | has_byte(word, '\\') | (word & kHighs);
            if (stop != 0)
                return static_cast<std::size_t>(at - start) + static_cast<std::size_t>(std::countr_zero(stop) / 8);
            at += 8;
        }
    }
    while (at < end) {
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
            break;
        ++at;
    }
    return static_cast<std::size_t>(at - start);
}

} // namespace satzwerk::json_bytes
