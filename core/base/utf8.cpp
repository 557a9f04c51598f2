/*
 * Walks a text once, skipping plain ASCII in blocks and checking the rest with utf8_sequence_at.
 */
#include "core/base/utf8.h"

#include <cstdint>
#include <cstring>

namespace satzwerk
{

bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        std::uint64_t word;
        // The mask tests the top bit of all eight bytes; memcpy allows any alignment.
        while (i + 8 <= n && (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080) == 0))
            i += 8;
        if (i == n)
            break;
        const std::size_t length = utf8_sequence_at(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace satzwerk
