/*
 * Feeds small server answers through read_library_response and checks the text its version field
 * ends up with: strings come out unquoted and unescaped, other JSON values as compact JSON, and a
 * missing version the same as null.
 */
#include "core/library/library_json.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

struct VersionCase {
    const char* response;
    const char* text;
};

TEST(VersionText, ConvertsEveryKindOfValueFromTheServerAnswer)
{
    // Spaces between tokens go, but members keep their order: b stays before a.
    const VersionCase cases[] = {
        {R"({"version":"abc"})", "abc"},
        {R"({"version":""})", ""},
        {R"({"version":"sagt \"hallo\""})", "sagt \"hallo\""},
        {R"({"version":17})", "17"},
        {R"({"version":-3})", "-3"},
        {R"({"version":2.5})", "2.5"},
        {R"({"version":false})", "false"},
        {R"({"version":null})", "null"},
        {R"({})", "null"},
        {R"({"version":{"a":1}})", R"({"a":1})"},
        {R"({"version": { "b" : [1, {"c":"ü"}], "a" : {} }})", R"({"b":[1,{"c":"ü"}],"a":{}})"},
        {R"({"version":[]})", "[]"},
    };
    for (const auto& c : cases) {
        const auto response = read_library_response(c.response);
        ASSERT_TRUE(response) << c.response;
        EXPECT_EQ(response->version, c.text) << c.response;
    }
}

} // namespace
} // namespace satzwerk
