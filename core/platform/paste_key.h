#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace satzwerk
{

// One key of an XKB keyboard map: its key code and, per layout group, the
// key symbols of its shift levels (level 1 first). A group the key does not
// define is empty.
struct KeymapRow {
    std::uint32_t key_code = 0;
    std::vector<std::vector<std::uint32_t>> groups;
};

// Which key to press for a key symbol, and in which layout group.
struct KeyChoice {
    std::uint32_t key_code = 0;
    std::uint32_t group = 0;
    // The key carries no symbol at all: the symbol must be put on it for the
    // moment of the keystroke and taken off again afterwards.
    bool remap = false;

    friend bool operator==(const KeyChoice&, const KeyChoice&) = default;
};

// The key that types `symbol` unshifted in the layout the user types with
// now (`active_group`). Where that layout has no such key, the first group
// that has one, to be locked for the keystroke; where none has, a key without
// any symbol to carry it for the moment. Never a key that types another
// symbol in the active group. Lowest key code first; none when the map has
// neither the symbol nor a spare key.
std::optional<KeyChoice> choose_key(const std::vector<KeymapRow>& keymap, std::uint32_t active_group,
                                    std::uint32_t symbol);

} // namespace satzwerk
