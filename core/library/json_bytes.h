#pragma once

#include <cstdint>
#include <cstring>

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

// Non-zero when some byte of `word` is below `limit` (at most 128).
inline std::uint64_t has_below(std::uint64_t word, std::uint64_t limit)
{
    return (word - kOnes * limit) & ~word & kHighs;
}

inline std::uint64_t has_byte(std::uint64_t word, unsigned char byte)
{
    return has_below(word ^ (kOnes * byte), 1);
}

// A quote, a backslash or a control character: what ends a plain run in a
// JSON string. Bytes of UTF-8 sequences do not.
inline bool has_special(std::uint64_t word)
{
    return (has_below(word, 0x20) | has_byte(word, '"') | has_byte(word, '\\')) != 0;
}

} // namespace satzwerk::json_bytes
