/*
 * Checks trimming of Unicode white space and validation of UTF-8 with tables of edge cases.
 */
#include "core/base/unicode_trim.h"
#include "core/base/utf8.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(UnicodeTrim, cuts_unicode_white_space_at_both_ends_only)
{
    struct Case {
        std::string in, out;
    };
    // Broken bytes are never cut: "a\xff " loses only its blank, and " \xe2\x80" keeps the
    // unfinished sequence.
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\n\r\v\fa\n", "a"},
        {"\u00a0\u2003\u3000a\u2028\u2029\u202f\u205f\u1680\u0085", "a"},
        {"\u200ba\u200b", "\u200ba\u200b"}, // zero-width space is not white space
        {"   ", ""},
        {"", ""},
        {"a\xff ", "a\xff"},
        {" \xe2\x80", "\xe2\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.in;
}

TEST(Utf8, accepts_well_formed_text_and_rejects_the_rest)
{
    EXPECT_TRUE(is_valid_utf8("Grüße \u20ac \U0001F600"));
    // In order: two overlong forms, a surrogate, a value above U+10FFFF, a cut-off sequence, a
    // lone continuation byte and a byte UTF-8 never uses.
    for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xff"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

} // namespace
} // namespace satzwerk
