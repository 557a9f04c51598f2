/*
 * Pins down how folder lists, caches and server answers are read from JSON and written back: which
 * members may be missing, what becomes of unknown ones, the exact text produced and how deep a
 * tree may go. Most tests read a literal, compare the records, then compare the dump of to_json
 * with the expected text. The readers report failure as an empty optional. CollectingSink and
 * TextFeed exercise the reader that hands folders over while it reads, and deep_library builds the
 * trees for the nesting tests.
 */
#include "core/library/library_json.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

TEST(LibraryJson, MissingOptionalFieldsReadEmptyAndAreWrittenBack)
{
    const auto folders =
        read_folders(R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S"}]},{"id":"b","name":"B"}])");
    ASSERT_TRUE(folders);
    ASSERT_EQ(folders->size(), 2u);
    EXPECT_EQ(folders->at(0).snippets.at(0), (Snippet{"s", "S", "", ""}));
    EXPECT_EQ(folders->at(1), (Folder{"b", "B", {}, {}}));

    // The text grows on the way through: html, text, snippets and subfolders were left out of the
    // input but are written even when empty.
    EXPECT_EQ(dump_compact(to_json(*folders)),
              R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S","html":"","text":""}],"subfolders":[]},)"
              R"({"id":"b","name":"B","snippets":[],"subfolders":[]}])");
}

TEST(LibraryJson, UnknownKeysAreSkippedAtEveryLevelAndNotWrittenAgain)
{
    // The input tries to mislead: "folders" also occurs inside an unknown member, "shares" comes
    // twice with different types, and known members stand in another order than the writer uses.
    const auto cache = read_cache(R"({
        "extra": {"version": 1, "folders": null, "deep": [[{"id": 5}]]},
        "folders": [{
            "shares": ["x"], "shares": null,
            "name": "A", "id": "a",
            "snippets": [{"text": "t", "html": "<b>h</b>", "name": "S", "id": "s", "owner": {"id": 1}}],
            "subfolders": []
        }],
        "version": "v1",
        "later": true
    })");
    ASSERT_TRUE(cache);
    const Cache expected{"v1", {Folder{"a", "A", {Snippet{"s", "S", "<b>h</b>", "t"}}, {}}}};
    EXPECT_EQ(*cache, expected);
    EXPECT_EQ(dump_compact(to_json(*cache)),
              R"({"version":"v1","folders":[{"id":"a","name":"A","snippets":[)"
              R"({"id":"s","name":"S","html":"<b>h</b>","text":"t"}],"subfolders":[]}]})");
}

// The abbreviation is optional: written after the other members only when
// set, so a library without any is written exactly as before it existed.
TEST(LibraryJson, AbbreviationIsReadAndWrittenOnlyWhenSet)
{
    // The first snippet has an abbreviation but no html or text; the second has an empty
    // abbreviation, which must read the same as none.
    const auto folders = read_folders(R"([{"id":"a","name":"A","snippets":[)"
                                      R"({"id":"s","name":"S","abbreviation":";mfg"},)"
                                      R"({"id":"t","name":"T","html":"","text":"","abbreviation":""}]}])");
    ASSERT_TRUE(folders);
    Snippet with{"s", "S", "", ""};
    with.abbreviation = ";mfg";
    EXPECT_EQ(folders->at(0).snippets, (std::vector<Snippet>{with, Snippet{"t", "T", "", ""}}));
    EXPECT_EQ(dump_compact(to_json(*folders)),
              R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S","html":"","text":"","abbreviation":";mfg"},)"
              R"({"id":"t","name":"T","html":"","text":""}],"subfolders":[]}])");

    // Optional means the member may be missing, not that it may have another type or come twice.
    for (const char* malformed : {R"("abbreviation":null)", R"("abbreviation":7)", R"("abbreviation":["x"])",
                                  R"("abbreviation":"a","abbreviation":"b")"}) {
        // The tail closes the snippet, its list, the folder and the outer list, so the
        // abbreviation is the only fault.
        EXPECT_FALSE(read_folders(std::string(R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S",)") +
                                  malformed + "}]}]"))
            << malformed;
    }
}

TEST(LibraryJson, LibraryResponseDefaultsAndFields)
{
    const auto empty = read_library_response("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->unchanged);
    // The version is kept as text, and a missing one reads as the word null, not as an empty
    // string.
    EXPECT_EQ(empty->version, "null");
    EXPECT_TRUE(empty->folders.empty());

    const auto full = read_library_response(R"({"unchanged":true,"version":"7","folders":[{"id":"a","name":"A"}]})");
    ASSERT_TRUE(full);
    EXPECT_TRUE(full->unchanged);
    EXPECT_EQ(full->version, "7");
    EXPECT_EQ(full->folders, (std::vector<Folder>{Folder{"a", "A", {}, {}}}));
}

// Keeps what the reader hands over. version stays empty until begin() is called, which tells
// "never begun" apart from "begun, but without folders".
struct CollectingSink : FolderSink {
    void begin(std::string_view given) override { version = given; }
    void take(Folder&& folder) override { folders.push_back(std::move(folder)); }
    std::optional<std::string> version;
    std::vector<Folder> folders;
};

// The folders go to the sink only once the version is known; a malformed
// answer gives nothing, whatever the sink took before.
TEST(LibraryJson, AnswerReadAsItArrivesHandsItsFoldersOverOnceTheVersionIsKnown)
{
    const std::vector<Folder> two = {Folder{"a", "A", {}, {}}, Folder{"b", "B", {}, {}}};
    // A row gives the answer, whether it is read, and what the sink holds afterwards; an empty
    // sink_version means begin() was never called. In the second row the folders come before the
    // version and so bypass the sink. In the last two the sink already has folder "a" when the
    // fault turns up, and the answer as a whole is still refused.
    const struct {
        const char* answer;
        bool read;
        std::optional<std::string> sink_version;
        std::size_t sink_folders;
    } cases[] = {
        {R"({"unchanged":false,"version":"7","folders":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})", true, "7", 2},
        {R"({"folders":[{"id":"a","name":"A"},{"id":"b","name":"B"}],"version":"7"})", true, std::nullopt, 0},
        {R"({"version":{"n":1},"folders":[]})", true, R"({"n":1})", 0},
        {R"({"version":"7","folders":[{"id":"a","name":"A"},{"id":"b"}]})", false, "7", 1},
        {R"({"version":"7","folders":[{"id":"a","name":"A"}],"version":"8"})", false, "7", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const std::string_view answer(c.answer);
        // The room is exactly the length of the answer, and the feed is filled and closed before
        // reading starts, so no second thread is needed.
        TextFeed feed(answer.size());
        feed.append(answer);
        feed.close(true);
        CollectingSink sink;
        const auto response = read_library_response(feed, sink);
        ASSERT_EQ(response.has_value(), c.read);
        EXPECT_EQ(sink.version, c.sink_version);
        EXPECT_EQ(sink.folders.size(), c.sink_folders);
        if (response) {
            // "7" stands in for the second row, where the sink saw no version but the response has
            // one.
            EXPECT_EQ(response->version, c.sink_version.value_or("7"));
            // The folders are in the sink if it was begun, otherwise in the response. Row 1 finds
            // both in the sink, row 2 both in the response, and row 3 expects an empty sink.
            EXPECT_EQ(sink.version ? sink.folders : response->folders,
                      c.sink_folders == 0 && sink.version ? std::vector<Folder>{} : two);
        }
    }
}

TEST(LibraryJson, WhiteSpaceAroundTheDocumentIsAllowed)
{
    EXPECT_TRUE(read_folders(" \r\n\t[] \n"));
    EXPECT_TRUE(read_cache("\n{\"version\":\"\",\"folders\":[]}\n\n"));
}

TEST(LibraryJson, IndentedFormEscapesOnlyWhatJsonRequires)
{
    const Cache cache{
        "3",
        {Folder{"f/1",
                "Grüße „Büro“",
                {Snippet{"s", "Zitat \"a\\b\"", "<a href=\"x\">é</a>", "Zeile\n\tzwei\r\b\f\x01\x1f\x7f€"}},
                {}}}};
    // Quotes, backslashes and control characters below 0x20 are escaped, with the short form where
    // JSON has one; the slash, 0x7f and non-ASCII characters stay as they are.
    EXPECT_EQ(dump_indented(to_json(cache)), "{\n"
                                             "  \"version\": \"3\",\n"
                                             "  \"folders\": [\n"
                                             "    {\n"
                                             "      \"id\": \"f/1\",\n"
                                             "      \"name\": \"Grüße „Büro“\",\n"
                                             "      \"snippets\": [\n"
                                             "        {\n"
                                             "          \"id\": \"s\",\n"
                                             "          \"name\": \"Zitat \\\"a\\\\b\\\"\",\n"
                                             "          \"html\": \"<a href=\\\"x\\\">é</a>\",\n"
                                             "          \"text\": \"Zeile\\n\\tzwei\\r\\b\\f\\u0001\\u001f\x7f€\"\n"
                                             "        }\n"
                                             "      ],\n"
                                             "      \"subfolders\": []\n"
                                             "    }\n"
                                             "  ]\n"
                                             "}");
    EXPECT_EQ(read_cache(dump_indented(to_json(cache))), cache);
}

TEST(LibraryJson, EmptyCacheIsFourLines)
{
    EXPECT_EQ(dump_indented(to_json(Cache{})), "{\n  \"version\": \"\",\n  \"folders\": []\n}");
}

// A chain of `levels` folders, each the only subfolder of the one before,
// with a snippet at the bottom.
Cache deep_library(int levels)
{
    // Built from the bottom up, moving the finished part into its new parent. With levels = 3, f2
    // is made first, then wrapped in f1, then in f0.
    Folder bottom{"f" + std::to_string(levels - 1), "Ebene", {Snippet{"deep", "Unten", "", ""}}, {}};
    for (int level = levels - 2; level >= 0; --level) {
        Folder parent{"f" + std::to_string(level), "Ebene", {}, {}};
        parent.subfolders.push_back(std::move(bottom));
        bottom = std::move(parent);
    }
    return Cache{"v", {std::move(bottom), Folder{"next", "Danach", {}, {}}}};
}

TEST(LibraryJson, DeepTreesSurviveReadingAndWriting)
{
    // 250 folders make 503 levels of JSON: the cache object, an array and an object per folder,
    // then the snippet list and the snippet. The sibling "next" shows that the reader finds its
    // way back to the top.
    const Cache cache = deep_library(250);
    const auto read = read_cache(dump_indented(to_json(cache)));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, cache);
    EXPECT_EQ(find_snippet(read->folders, "deep")->name, "Unten");
    EXPECT_EQ(read->folders.at(1).id, "next");
}

TEST(LibraryJson, NestingFarBeyondAnyRealLibraryIsRefused)
{
    // 300 folders make 603 levels. Writing them still works; only the reader refuses.
    EXPECT_FALSE(read_cache(dump_compact(to_json(deep_library(300)))));
    // The brackets balance, so depth is the only fault. Without a limit, a recursive reader could
    // exhaust the stack here.
    EXPECT_FALSE(read_folders("[{\"id\":\"a\",\"name\":\"A\",\"x\":" + std::string(100000, '[') +
                              std::string(100000, ']') + "}]"));
}

} // namespace
} // namespace satzwerk
