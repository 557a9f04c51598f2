/*
 * Sorts one UTF-8 character into a role by looking it up in three fixed lists; whatever no list
 * holds is a letter, so an empty text or several characters at once also come out as letter.
 */
#include "core/typing/word_end.h"

#include <array>

namespace satzwerk
{
namespace
{

constexpr std::array<std::string_view, 4> spaces = {" ", "\t", "\n", "\r"};
// “ stands here and not among the openings because it closes a German quote („…“); likewise »
// closes and « opens.
constexpr std::array<std::string_view, 18> punctuation = {".",  ",", ";", ":", "!", "?", ")", "]", "}",
                                                          "\"", "'", "“", "”", "‘", "’", "»", "›", "…"};
constexpr std::array<std::string_view, 9> openings = {"(", "[", "{", "„", "‚", "«", "‹", "¿", "¡"};

template <std::size_t N> bool is_among(const std::array<std::string_view, N>& list, std::string_view character)
{
    for (std::string_view entry : list)
        if (entry == character)
            return true;
    return false;
}

} // namespace

CharacterRole character_role(std::string_view character)
{
    if (is_among(spaces, character))
        return CharacterRole::space;
    if (is_among(punctuation, character))
        return CharacterRole::punctuation;
    if (is_among(openings, character))
        return CharacterRole::opening;
    return CharacterRole::letter;
}

} // namespace satzwerk
