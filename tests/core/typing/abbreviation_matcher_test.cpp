/*
 * Plays key sequences into an AbbreviationMatcher, one feed call per key, and checks when it
 * reports a match and what the match says. The helpers typed, one_key, backspace, reset and
 * in_own_window build the sequences, and operator+ joins them. Table rows expect nothing before
 * the last key, so a match that comes too early fails as well as a missing one. The matcher gets
 * the known abbreviations through a predicate, here a lookup in the library set.
 */
#include "core/typing/abbreviation_matcher.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace satzwerk
{
namespace
{

constexpr WindowId mail = 7;
constexpr WindowId chat = 8;

using Keys = std::vector<TypedInput>;

// One key per character, as the observer reports them.
Keys typed(std::string_view text, WindowId window = mail)
{
    Keys keys;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so they are kept with their lead byte.
        // "ß" is c3 9f, and 9f & c0 is 80, so both bytes go into one key.
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
            ++end;
        keys.push_back({TypedInput::Kind::text, std::string(text.substr(i, end - i)), window, false});
        i = end;
    }
    return keys;
}
// For a key that reports its whole text at once, such as "\r\n", which typed would split into two
// keys.
Keys one_key(std::string text, WindowId window = mail)
{
    return {{TypedInput::Kind::text, std::move(text), window, false}};
}
Keys backspace(int times = 1)
{
    // Round brackets choose the vector constructor that takes a count and a value, giving that
    // many equal keys.
    return Keys(times, TypedInput{TypedInput::Kind::backspace, {}, mail, false});
}
Keys reset()
{
    return {{TypedInput::Kind::reset, {}, mail, false}};
}
Keys in_own_window(std::string_view text)
{
    Keys keys = typed(text);
    for (TypedInput& key : keys)
        key.own_window = true;
    return keys;
}

// The left side is taken by value, so a chain of + appends to a copy and leaves its operands as
// they were.
Keys operator+(Keys a, const Keys& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// std::less<> lets contains take a string_view without building a std::string. The entries are
// chosen to collide: ";mf" is a prefix of ";mfg", "MfG" differs from other entries by its
// capitals, and "mfg." ends in a character that can also end a word.
const std::set<std::string, std::less<>> library = {";mfg", ";mf", "@adr", "grüße", "café", "MfG", "mfg."};

// The expected match lists the abbreviation, the word end, the number to erase and the window. The
// number counts characters, word end included: "grüße " gives 6, although it is 8 bytes long.
struct Case {
    const char* what;
    Keys keys;
    std::optional<AbbreviationMatch> expected; // after the last key; none before it
};

TEST(AbbreviationMatcher, replaces_an_abbreviation_only_once_a_word_end_follows_it)
{
    // In "mfg. " the dot could end a word, but "mfg" is unknown, so typing goes on and the space
    // then matches "mfg." with 5 to erase. An opening bracket starts a new word, while a letter
    // before the abbreviation, as in "x;mfg ", prevents the match. CR LF is reported as a single
    // "\n" and counts as one character.
    const Case cases[] = {
        {"space", typed(";mfg "), AbbreviationMatch{";mfg", " ", 5, mail}},
        {"Tab", typed(";mfg\t"), AbbreviationMatch{";mfg", "\t", 5, mail}},
        {"Enter", typed(";mfg\n"), AbbreviationMatch{";mfg", "\n", 5, mail}},
        {"Enter as CR LF", typed(";mfg") + one_key("\r\n"), AbbreviationMatch{";mfg", "\n", 5, mail}},
        {"punctuation", typed(";mfg,"), AbbreviationMatch{";mfg", ",", 5, mail}},
        {"no word end yet", typed(";mfg"), std::nullopt},
        {"the shorter one of a prefix pair", typed(";mf "), AbbreviationMatch{";mf", " ", 4, mail}},
        {"the longer one of a prefix pair", typed(";mf") + typed("g "), AbbreviationMatch{";mfg", " ", 5, mail}},
        {"punctuation of its own, then space", typed("mfg. "), AbbreviationMatch{"mfg.", " ", 5, mail}},
        {"after other words", typed("Viele Grüße ;mfg "), AbbreviationMatch{";mfg", " ", 5, mail}},
        {"inside a word", typed("x;mfg "), std::nullopt},
        {"after an opening bracket", typed("(;mfg)"), AbbreviationMatch{";mfg", ")", 5, mail}},
        {"unknown text", typed(";mfx "), std::nullopt},
        {"umlauts", typed("grüße "), AbbreviationMatch{"grüße", " ", 6, mail}},
        {"Shift gives capitals, which count", typed("MfG "), AbbreviationMatch{"MfG", " ", 4, mail}},
        {"capitals where the library has none", typed(";MFG "), std::nullopt},
        {"AltGr's @ belongs to the word", typed("@adr "), AbbreviationMatch{"@adr", " ", 5, mail}},
        {"an e-mail address is no abbreviation", typed("anna@adr "), std::nullopt},
        {"a dead key's letter is one character", typed("caf") + one_key("é") + typed(" "),
         AbbreviationMatch{"café", " ", 5, mail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new matcher for each row, so that nothing typed in one row can influence the next.
        AbbreviationMatcher matcher;
        const auto known = [](std::string_view text) { return library.contains(text); };
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i)
            ASSERT_EQ(matcher.feed(c.keys[i], known), std::nullopt) << "key " << i;
        EXPECT_EQ(matcher.feed(c.keys.back(), known), c.expected);
    }
}

TEST(AbbreviationMatcher, forgets_what_was_typed_when_the_caret_may_have_moved)
{
    // After ";mfx" a Backspace leaves ";mf", and "g " completes ";mfg". Two Backspaces after "a"
    // delete a character the matcher never saw, so it cannot tell whether ";mfg" starts a word and
    // reports nothing. After a reset a Backspace does no such harm. A change of window drops the
    // typed text, and an overlong word blocks matches only until it ends.
    const Case cases[] = {
        {"Backspace edits the buffer", typed(";mfx") + backspace() + typed("g "),
         AbbreviationMatch{";mfg", " ", 5, mail}},
        {"Backspace over the word end goes back into the word before", typed("Grüße ") + backspace() + typed(";mfg "),
         std::nullopt},
        {"Backspace into text typed before we looked", typed("a") + backspace(2) + typed(";mfg "), std::nullopt},
        {"Backspace after a reset (a selection deleted)", typed("Hallo") + reset() + backspace() + typed(";mfg "),
         AbbreviationMatch{";mfg", " ", 5, mail}},
        {"a Ctrl combination", typed(";mf") + reset() + typed("g "), std::nullopt},
        {"a click begins a new word", typed("x") + reset() + typed(";mfg "), AbbreviationMatch{";mfg", " ", 5, mail}},
        {"another window", typed(";m") + typed("fg ", chat), std::nullopt},
        {"typed in another window", typed("x") + typed(";mfg ", chat), AbbreviationMatch{";mfg", " ", 5, chat}},
        {"our own window", in_own_window(";mfg "), std::nullopt},
        {"after our own window", typed(";m") + in_own_window("x") + typed("fg "), std::nullopt},
        {"a window nobody could name", typed(";mfg ", 0), std::nullopt},
        {"a word longer than any abbreviation", typed(std::string(40, 'x') + ";mfg "), std::nullopt},
        {"a long word, then the abbreviation", typed(std::string(40, 'x') + " ;mfg "),
         AbbreviationMatch{";mfg", " ", 5, mail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AbbreviationMatcher matcher;
        const auto known = [](std::string_view text) { return library.contains(text); };
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i)
            ASSERT_EQ(matcher.feed(c.keys[i], known), std::nullopt) << "key " << i;
        EXPECT_EQ(matcher.feed(c.keys.back(), known), c.expected);
    }
}

TEST(AbbreviationMatcher, starts_afresh_after_a_match_and_after_clear)
{
    AbbreviationMatcher matcher;
    const auto known = [](std::string_view text) { return library.contains(text); };
    // The second abbreviation follows the first directly, so it is found with 4 to erase only if
    // the first match left nothing in the buffer.
    Keys keys = typed(";mfg ;mf ");
    std::vector<AbbreviationMatch> matches;
    for (const TypedInput& key : keys)
        if (auto match = matcher.feed(key, known))
            matches.push_back(*match);
    EXPECT_EQ(matches, (std::vector<AbbreviationMatch>{{";mfg", " ", 5, mail}, {";mf", " ", 4, mail}}));

    for (const TypedInput& key : typed(";mf"))
        (void)matcher.feed(key, known);
    // Without clear, the space below would complete ";mf" and give a match.
    matcher.clear();
    EXPECT_EQ(matcher.feed(typed(" ")[0], known), std::nullopt);
}

} // namespace

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands in satzwerk and outside the
// unnamed namespace. It makes failed comparisons readable.
void PrintTo(const AbbreviationMatch& match, std::ostream* out)
{
    *out << "{\"" << match.abbreviation << "\", \"" << match.word_end << "\", erase " << match.erase << ", window "
         << match.window << "}";
}

} // namespace satzwerk
