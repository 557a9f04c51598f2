#pragma once

#include <string_view>

namespace satzwerk
{

// How a typed character stands to words: white space and closing
// punctuation end one, opening brackets and quotes only begin one; anything
// else belongs to the word. `character` is one character in UTF-8.
enum class CharacterRole {
    letter,      // part of a word (also "@", "#", "-", "/", "_" and digits)
    space,       // space, Tab, Enter: ends a word and is never part of one
    punctuation, // ends a word; may also be part of an abbreviation (";mfg")
    opening,     // "(", "„" …: a word may begin after it
};
CharacterRole character_role(std::string_view character);

} // namespace satzwerk
