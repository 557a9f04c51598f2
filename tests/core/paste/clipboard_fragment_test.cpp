/*
 * Checks clipboard_fragment, which wraps the HTML in one div and adds inline styles to bare b, i
 * and u tags, or builds the HTML from the plain text when the HTML is blank.
 */
#include "core/paste/paste.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(ClipboardFragment, styles_formatting_and_builds_html_from_blank_input)
{
    struct Case {
        std::string html, text, fragment;
    };
    // Upper-case tags and tags with attributes pass through unchanged; \r\n becomes a single br.
    const Case cases[] = {
        {"<b><i>x</i></b>", "x", "<div><b style=\"font-weight:bold\"><i style=\"font-style:italic\">x</i></b></div>"},
        {"<u>u</u><br><ul><li>i</li></ul><img src=x>", "",
         "<div><u style=\"text-decoration:underline\">u</u><br><ul><li>i</li></ul><img src=x></div>"},
        {"<B>x</B><b class=c>y</b>", "", "<div><B>x</B><b class=c>y</b></div>"},
        {" \t\n", "a & b\r\nc", "<div>a &amp; b<br>c</div>"},
        {"", "<x>", "<div>&lt;x&gt;</div>"},
        {"", "", "<div></div>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipboard_fragment(c.html, c.text), c.fragment) << c.html;
}

} // namespace
} // namespace satzwerk
