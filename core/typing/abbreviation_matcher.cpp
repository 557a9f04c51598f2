#include "core/typing/abbreviation_matcher.h"

#include "core/typing/word_end.h"

namespace satzwerk
{
namespace
{

// The characters of a UTF-8 text; a stray continuation byte stays with the
// character before it. Enter may come as CR LF: that is one key.
std::vector<std::string> characters_of(std::string_view text)
{
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool continues = (byte & 0xc0) == 0x80;
        const bool line_feed_after_return = text[i] == '\n' && !characters.empty() && characters.back() == "\r";
        if (line_feed_after_return) {
            characters.back() = "\n";
        } else if (continues && !characters.empty()) {
            characters.back() += text[i];
        } else {
            characters.emplace_back(1, text[i]);
        }
    }
    return characters;
}

bool may_precede_a_word(const std::string& character)
{
    const CharacterRole role = character_role(character);
    return role == CharacterRole::punctuation || role == CharacterRole::opening;
}

} // namespace

std::optional<AbbreviationMatch> AbbreviationMatcher::feed(const TypedInput& input, const Known& known)
{
    // Without a window there is nothing to take the characters back from.
    if (input.own_window || input.window == 0) {
        forget();
        window_ = 0;
        return std::nullopt;
    }
    if (input.window != window_) {
        forget();
        window_ = input.window;
    }
    switch (input.kind) {
    case TypedInput::Kind::reset:
        forget();
        return std::nullopt;
    case TypedInput::Kind::backspace:
        // Back into text before what we keep: a word we saw end, or the
        // program's own. After a reset the caret's surroundings are unknown
        // (often a selection the key deletes), as for any new word.
        if (characters_.empty())
            word_starts_here_ = word_starts_here_ && !text_behind_;
        else
            characters_.pop_back();
        return std::nullopt;
    case TypedInput::Kind::text:
        break;
    }
    std::vector<std::string> characters = characters_of(input.text);
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // A word end inside a longer text (a dead key's accent with the next
        // letter) would leave characters after it to take back as well.
        const bool last = i + 1 == characters.size();
        if (std::optional<AbbreviationMatch> match = take_character(std::move(characters[i]), last, known))
            return match;
    }
    return std::nullopt;
}

void AbbreviationMatcher::clear()
{
    characters_.clear();
    word_starts_here_ = true;
    text_behind_ = true;
}

void AbbreviationMatcher::forget()
{
    characters_.clear();
    word_starts_here_ = true;
    text_behind_ = false;
}

std::optional<AbbreviationMatch> AbbreviationMatcher::take_character(std::string character, bool last,
                                                                     const Known& known)
{
    const CharacterRole role = character_role(character);
    if (role == CharacterRole::space || role == CharacterRole::punctuation) {
        if (last) {
            if (std::optional<AbbreviationMatch> match = match_before(character, known)) {
                clear();
                return match;
            }
        }
        if (role == CharacterRole::space) {
            clear();
            return std::nullopt;
        }
    }
    append(std::move(character));
    return std::nullopt;
}

std::optional<AbbreviationMatch> AbbreviationMatcher::match_before(const std::string& word_end,
                                                                   const Known& known) const
{
    for (std::size_t start = 0; start < characters_.size(); ++start) {
        const bool begins_word = start == 0 ? word_starts_here_ : may_precede_a_word(characters_[start - 1]);
        if (!begins_word)
            continue;
        std::string candidate;
        for (std::size_t i = start; i < characters_.size(); ++i)
            candidate += characters_[i];
        if (known(candidate))
            return AbbreviationMatch{candidate, word_end, characters_.size() - start + 1, window_};
    }
    return std::nullopt;
}

void AbbreviationMatcher::append(std::string character)
{
    text_behind_ = true;
    characters_.push_back(std::move(character));
    if (characters_.size() > longest_abbreviation) {
        // What is left begins a word only where the character let go ended one.
        word_starts_here_ = may_precede_a_word(characters_.front());
        characters_.erase(characters_.begin());
    }
}

} // namespace satzwerk
