/*
 * Pins the text form of Config: which members write_config puts out, in what order, and which
 * texts read_config accepts. The tests work on strings in memory and touch no file. Several send a
 * value through write_config and back through read_config, so a member handled on one side alone
 * breaks the comparison. Written texts are compared byte for byte, which makes indentation, line
 * breaks and member order part of the format.
 */
#include "core/library/library_json.h"
#include "core/store/files.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(ConfigJson, FirstRunConfigIsSixLines)
{
    // The empty optional is written as null rather than left out, while the hotkey and the
    // abbreviation switch, both at their defaults here, do not appear.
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
    // The umlauts and the quote must survive both directions. The two flags are the reverse of
    // those in the test above, so a swapped or constant flag shows.
    const Config config{"https://süd.example", "tök\"en", true, false};
    EXPECT_EQ(read_config(write_config(config)), config);
}

TEST(ConfigJson, HotkeyIsWrittenAfterTheFourMembersOnlyWhenChosen)
{
    Config config{"https://bausteine.example", "t", false, true};
    const std::string untouched = "{\n"
                                  "  \"server\": \"https://bausteine.example\",\n"
                                  "  \"token\": \"t\",\n"
                                  "  \"pinned\": false,\n"
                                  "  \"autostart_initialized\": true\n"
                                  "}";
    EXPECT_EQ(write_config(config), untouched);
    EXPECT_EQ(read_config(untouched), config);

    // Having a value is what gets the hotkey written, not what its text is. The member before it
    // then needs a comma, which the untouched form lacks.
    for (const char* chosen : {"Ctrl+Shift+B", ""}) {
        config.hotkey = chosen;
        const std::string written = write_config(config);
        EXPECT_EQ(written, "{\n"
                           "  \"server\": \"https://bausteine.example\",\n"
                           "  \"token\": \"t\",\n"
                           "  \"pinned\": false,\n"
                           "  \"autostart_initialized\": true,\n"
                           "  \"hotkey\": \"" +
                               std::string(chosen) + "\"\n}");
        EXPECT_EQ(read_config(written), config);
    }

    // A text the program cannot use stays in the file; null is the default.
    EXPECT_EQ(read_config(R"({"server":"s","hotkey":"Ctrl+Nix"})")->hotkey, "Ctrl+Nix");
    EXPECT_EQ(read_config(R"({"server":"s","hotkey":null})")->hotkey, std::nullopt);
}

TEST(ConfigJson, AbbreviationReplacementIsWrittenOnlyWhenSwitchedOff)
{
    Config config{"https://bausteine.example", "t", false, true};
    EXPECT_TRUE(config.expand_abbreviations) << "on by default";
    // Only the departure from the default is written, so a config that never used the switch keeps
    // its six lines.
    config.expand_abbreviations = false;
    const std::string written = write_config(config);
    EXPECT_EQ(written, "{\n"
                       "  \"server\": \"https://bausteine.example\",\n"
                       "  \"token\": \"t\",\n"
                       "  \"pinned\": false,\n"
                       "  \"autostart_initialized\": true,\n"
                       "  \"expand_abbreviations\": false\n"
                       "}");
    EXPECT_EQ(read_config(written), config);
    // An explicit true is accepted although write_config leaves that value out.
    EXPECT_TRUE(read_config(R"({"server":"s","expand_abbreviations":true})")->expand_abbreviations);
}

TEST(ConfigJson, OptionalMembersDefaultAndUnknownOnesAreDropped)
{
    // The unknown member comes first and holds an object with an array inside, so the reader must
    // get past the whole nested value before it finds the server.
    const auto config = read_config(R"({"later":{"a":[1]},"server":"","pinned":true})");
    // The lines below dereference the result, so the test has to stop here when nothing was read.
    ASSERT_TRUE(config);
    EXPECT_EQ(*config, (Config{"", std::nullopt, true, false}));
    EXPECT_EQ(write_config(*config),
              "{\n  \"server\": \"\",\n  \"token\": null,\n  \"pinned\": true,\n  \"autostart_initialized\": false\n}");

    // Members may come in any order: here the token precedes the server.
    EXPECT_EQ(read_config(R"({"token":"t","server":"s","autostart_initialized":true})"),
              (Config{"s", "t", false, true}));
    EXPECT_EQ(read_config(R"({"server":"s","token":null})"), (Config{"s", std::nullopt, false, false}));
}

TEST(ConfigJson, UnknownMembersAreSkippedWhateverTheyHold)
{
    // Valid JSON that the parser alone would refuse: numbers beyond double
    // range, escaped lone surrogates.
    const char* const unknown_values[] = {
        "1e999",
        "-1e999",
        "123456789012345678901234567890e400",
        R"("\ud800")",
        R"("a\udc00\u00e4")",
        R"({"x":[1E+999,"\uDBFF\u0041"]})",
        "1e-999",
    };
    for (const char* value : unknown_values) {
        // The unknown value stands before the members that count, so giving up on it would lose
        // them. The server also ends in a proper surrogate pair: d83d and de00 join to U+1F600,
        // which is f0 9f 98 80 in UTF-8.
        const std::string file = std::string(R"({"later":)") + value + R"(,"server":"s\ud83d\ude00","token":"t"})";
        EXPECT_EQ(read_config(file), (Config{"s\xf0\x9f\x98\x80", "t", false, false})) << file;
    }
    // In a member that is read, a lone surrogate is the replacement character.
    EXPECT_EQ(read_config(R"({"server":"a\ud800b"})"), (Config{"a\xef\xbf\xbd"
                                                               "b",
                                                               std::nullopt, false, false}));
    // The cache reader skips unknown members by the same rule.
    EXPECT_EQ(read_cache(R"({"version":"1","folders":[],"x":1e999})"), (Cache{"1", {}}));
}

TEST(ConfigJson, InvalidFilesGiveNothing)
{
    // A member given twice is refused even when both values agree, and one wrong type spoils the
    // whole file instead of falling back to that member's default.
    const char* cases[] = {
        R"({"token":"t","pinned":true})",              // no server
        R"({"server":null})",                          // server not a string
        R"({"server":"s","token":5})",                 // token neither string nor null
        R"({"server":"s","pinned":"false"})",          // not a boolean
        R"({"server":"s","autostart_initialized":0})", // not a boolean
        R"({"server":"s","server":"s"})",              // member twice
        R"({"server":"s","token":null,"token":null})", // member twice
        R"({"server":"s","hotkey":true})",             // hotkey not a string
        R"({"server":"s","hotkey":"","hotkey":""})",   // member twice
        R"({"server":"s","expand_abbreviations":0})",  // not a boolean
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
