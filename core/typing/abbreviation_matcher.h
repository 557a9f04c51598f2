#pragma once

#include "core/platform/typing_observer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

// The longest abbreviation the library allows, in characters.
inline constexpr std::size_t longest_abbreviation = 32;

// An abbreviation the user has just finished typing.
struct AbbreviationMatch {
    std::string abbreviation;
    std::string word_end;  // the character that ended it: " ", "\t", "\n" or punctuation
    std::size_t erase = 0; // characters to take back in the window: the abbreviation and the word end
    WindowId window = 0;   // where it was typed

    friend bool operator==(const AbbreviationMatch&, const AbbreviationMatch&) = default;
};

// Keeps the last few characters the user typed in one window (in memory
// only, never more than an abbreviation's length) and tells when they end in
// an abbreviation followed by a word end. An abbreviation counts only where a
// word begins: at the start of what was typed, after white space or after
// punctuation, so ";mfg" inside "x;mfg" is no match, and since only the word
// end decides, ";mf" and ";mfg" both work. A change of window, a reset and
// typing in our own window forget everything. Not thread-safe: one thread
// feeds it.
class AbbreviationMatcher
{
public:
    // Whether a text is one of the library's abbreviations.
    using Known = std::function<bool(std::string_view)>;

    // Takes one observed key; the match when it ended an abbreviation (the
    // longest one that fits), which also empties the buffer.
    std::optional<AbbreviationMatch> feed(const TypedInput& input, const Known& known);

    // Forgets what was typed (the program typed into the window itself).
    void clear();

private:
    std::optional<AbbreviationMatch> take_character(std::string character, bool last, const Known& known);
    std::optional<AbbreviationMatch> match_before(const std::string& word_end, const Known& known) const;
    void append(std::string character);
    void forget(); // a reset or another window: nothing known before the caret

    std::vector<std::string> characters_; // since the last white space, at most longest_abbreviation
    bool word_starts_here_ = true;        // the first of characters_ begins a word
    bool text_behind_ = false;            // before characters_ lies text seen typed or pasted
    WindowId window_ = 0;
};

} // namespace satzwerk
