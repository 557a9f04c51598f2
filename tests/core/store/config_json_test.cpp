#include "core/store/files.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(ConfigJson, FirstRunConfigIsSixLines)
{
    const Config config{"https://bausteine.example", std::nullopt, false, true};
    EXPECT_EQ(write_config(config), "{\n"
                                    "  \"server\": \"https://bausteine.example\",\n"
                                    "  \"token\": null,\n"
                                    "  \"pinned\": false,\n"
                                    "  \"autostart_initialized\": true\n"
                                    "}");
}

TEST(ConfigJson, ReadsWhatItWrites)
{
    const Config config{"https://süd.example", "tök\"en", true, false};
    EXPECT_EQ(read_config(write_config(config)), config);
}

TEST(ConfigJson, OptionalMembersDefaultAndUnknownOnesAreDropped)
{
    const auto config = read_config(R"({"later":{"a":[1]},"server":"","pinned":true})");
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, (Config{"", std::nullopt, true, false}));
    EXPECT_EQ(write_config(*config),
              "{\n  \"server\": \"\",\n  \"token\": null,\n  \"pinned\": true,\n  \"autostart_initialized\": false\n}");

    EXPECT_EQ(read_config(R"({"token":"t","server":"s","autostart_initialized":true})"),
              (Config{"s", "t", false, true}));
    EXPECT_EQ(read_config(R"({"server":"s","token":null})"), (Config{"s", std::nullopt, false, false}));
}

TEST(ConfigJson, InvalidFilesGiveNothing)
{
    const char* cases[] = {
        R"({"token":"t","pinned":true})",              // no server
        R"({"server":null})",                          // server not a string
        R"({"server":"s","token":5})",                 // token neither string nor null
        R"({"server":"s","pinned":"false"})",          // not a boolean
        R"({"server":"s","autostart_initialized":0})", // not a boolean
        R"({"server":"s","server":"s"})",              // member twice
        R"({"server":"s","token":null,"token":null})", // member twice
        R"({"server":"s"} {})",                        // text after the object
        R"([{"server":"s"}])",                         // not an object
        "{\"server\":\"\xe4\"}",                       // Latin-1, not UTF-8
        "",
    };
    for (const char* json : cases) {
        EXPECT_FALSE(read_config(json)) << json;
    }
}

} // namespace
} // namespace satzwerk
