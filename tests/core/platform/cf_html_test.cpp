/*
 * Checks the envelope that cf_html_envelope puts around an HTML fragment for the clipboard. One
 * test compares a whole envelope byte by byte; the other reads the offsets back out of the header
 * for fragments of different lengths and cuts the data at them.
 */
#include "core/platform/cf_html.h"

#include <gtest/gtest.h>

#include <string>

namespace satzwerk
{
namespace
{

// The offset written after `key` in the envelope's header.
std::size_t header_offset(const std::string& data, const std::string& key)
{
    // The leading line break makes the key match at the start of a header line and nowhere else.
    const std::size_t at = data.find("\r\n" + key + ":");
    EXPECT_NE(at, std::string::npos) << key;
    // The 3 covers the line break and the colon; the 13 below adds the ten digits.
    const std::string digits = data.substr(at + key.size() + 3, 10);
    EXPECT_EQ(data.substr(at + key.size() + 13, 2), "\r\n") << key << " is not ten digits long";
    // stoul reads base ten by default, so the leading zeros do not turn the number into octal.
    return std::stoul(digits);
}

TEST(CfHtmlEnvelope, is_exactly_the_published_layout)
{
    // The header lines take 13 + 22 + 20 + 26 + 24 = 105 bytes, where the HTML starts. The html,
    // body and StartFragment lines add 8 + 8 + 22, giving 143, and the 12 bytes of the fragment
    // end at 155.
    EXPECT_EQ(cf_html_envelope("<div>x</div>"), "Version:0.9\r\n"
                                                "StartHTML:0000000105\r\n"
                                                "EndHTML:0000000193\r\n"
                                                "StartFragment:0000000143\r\n"
                                                "EndFragment:0000000155\r\n"
                                                "<html>\r\n"
                                                "<body>\r\n"
                                                "<!--StartFragment-->\r\n"
                                                "<div>x</div>\r\n"
                                                "<!--EndFragment-->\r\n"
                                                "</body>\r\n"
                                                "</html>");
}

TEST(CfHtmlEnvelope, offsets_count_utf8_bytes_and_point_at_the_fragment)
{
    struct Case {
        std::string fragment;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"", 0},
        {"<div></div>", 11},
        {"<div>\xc3\xa4</div>", 13},         // ä: two bytes
        {"<div>\xe2\x82\xac</div>", 14},     // €: three bytes
        {"<div>\xf0\x9f\x98\x80</div>", 15}, // an emoji: four bytes
        {"<div>" + std::string(10000, 'a') + "</div>", 10011},
    };
    for (const Case& c : cases) {
        const std::string data = cf_html_envelope(c.fragment);
        const std::size_t start_fragment = header_offset(data, "StartFragment");
        const std::size_t end_fragment = header_offset(data, "EndFragment");
        // Offsets of fixed width keep the header at 105 bytes, so both start offsets stay put
        // however long the fragment is.
        EXPECT_EQ(header_offset(data, "StartHTML"), 105u);
        EXPECT_EQ(start_fragment, 143u);
        EXPECT_EQ(end_fragment, 143u + c.bytes) << c.fragment;
        // Behind the fragment come 2 + 20 + 9 + 7 = 38 bytes, and 143 + 38 = 181.
        EXPECT_EQ(header_offset(data, "EndHTML"), 181u + c.bytes) << c.fragment;
        EXPECT_EQ(data.substr(105, 8), "<html>\r\n");
        EXPECT_EQ(data.substr(start_fragment, end_fragment - start_fragment), c.fragment);
        EXPECT_EQ(data.size(), 181u + c.bytes) << "something follows </html>";
        EXPECT_TRUE(data.ends_with("</html>"));
    }
}

} // namespace
} // namespace satzwerk
