/*
 * Picks the key for a symbol by searching the keyboard map in falling order of preference: the
 * active group, the other groups from 0 up, then a spare key. It works on plain data and never
 * talks to a display server.
 */
#include "core/platform/paste_key.h"

#include <algorithm>

namespace satzwerk
{
namespace
{

bool types_unshifted(const KeymapRow& row, std::uint32_t group, std::uint32_t symbol)
{
    return group < row.groups.size() && !row.groups[group].empty() && row.groups[group].front() == symbol;
}

bool is_spare(const KeymapRow& row)
{
    // A key without groups, or with only empty ones, passes as well, since all_of is true for an
    // empty range.
    return std::all_of(row.groups.begin(), row.groups.end(), [](const std::vector<std::uint32_t>& levels) {
        return std::all_of(levels.begin(), levels.end(), [](std::uint32_t s) { return s == 0; });
    });
}

std::optional<std::uint32_t> lowest_key_for(const std::vector<KeymapRow>& keymap, std::uint32_t group,
                                            std::uint32_t symbol)
{
    std::optional<std::uint32_t> found;
    // Compares codes instead of relying on the order of the rows.
    for (const KeymapRow& row : keymap)
        if (types_unshifted(row, group, symbol) && (!found || row.key_code < *found))
            found = row.key_code;
    return found;
}

} // namespace

std::optional<KeyChoice> choose_key(const std::vector<KeymapRow>& keymap, std::uint32_t active_group,
                                    std::uint32_t symbol)
{
    if (const auto code = lowest_key_for(keymap, active_group, symbol))
        return KeyChoice{*code, active_group, false};
    std::size_t groups = 0;
    // Keys may define different numbers of groups, so the longest row sets the range to search.
    for (const KeymapRow& row : keymap)
        groups = std::max(groups, row.groups.size());
    for (std::uint32_t group = 0; group < groups; ++group)
        if (const auto code = lowest_key_for(keymap, group, symbol))
            return KeyChoice{*code, group, false};
    // The highest spare code: low codes are the ones real keyboards use.
    std::optional<std::uint32_t> spare;
    for (const KeymapRow& row : keymap)
        if (is_spare(row) && (!spare || row.key_code > *spare))
            spare = row.key_code;
    // Keeps the active group, so the caller has no group to lock, only a symbol to map.
    if (spare)
        return KeyChoice{*spare, active_group, true};
    return std::nullopt;
}

} // namespace satzwerk
