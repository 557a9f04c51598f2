/*
 * Checks that a single fault anywhere makes a reader return nothing instead of a partial result. A
 * table of broken documents runs through reads(), which picks the reader; a second test reads
 * sound counterparts, so that a reader refusing everything would not pass. The remaining tests
 * probe the limits on snippets and folders from both sides and compare the treatment of skipped
 * values with nlohmann::json.
 */
#include "core/library/library_json.h"
#include "core/library/strict_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace satzwerk
{
namespace
{

enum class Reader { folders, cache, response };

// One broken document, the reader it is meant for, and a description printed when that reader
// accepts it. The text is a std::string because the nesting row is put together at run time.
struct MalformedCase {
    const char* what;
    Reader reader;
    std::string json;
};

// Reduces the differing result types of the three readers to a yes or no, so that one loop can run
// the whole table.
bool reads(Reader reader, std::string_view json)
{
    switch (reader) {
    case Reader::folders:
        return read_folders(json).has_value();
    case Reader::cache:
        return read_cache(json).has_value();
    case Reader::response:
        return read_library_response(json).has_value();
    }
    // Not reached for the three enumerators; it gives the function a result on every path.
    return false;
}

// Known members are held to more than the grammar: a second occurrence is refused even with an
// equal value, and null does not count as missing. The readers differ, too: a cache needs a
// version and it must be a string, while an answer may leave it out or give a number. 1e999 is
// well-formed but too large for a double.
const MalformedCase kCases[] = {
    {"snippet without name", Reader::folders, R"([{"id":"a","name":"A","snippets":[{"id":"s"}]}])"},
    {"snippet id as number", Reader::folders, R"([{"id":"a","name":"A","snippets":[{"id":1,"name":"S"}]}])"},
    {"snippet html null", Reader::folders, R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S","html":null}]}])"},
    {"snippet text as array", Reader::folders,
     R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S","text":[]}]}])"},
    {"snippet given as string", Reader::folders, R"([{"id":"a","name":"A","snippets":["s"]}])"},
    {"folder without id", Reader::folders, R"([{"name":"A"}])"},
    {"folder name null", Reader::folders, R"([{"id":"a","name":null}])"},
    {"folder name twice", Reader::folders, R"([{"id":"a","name":"A","name":"A"}])"},
    {"snippet id twice", Reader::folders, R"([{"id":"a","name":"A","snippets":[{"id":"s","id":"s","name":"S"}]}])"},
    {"snippets twice", Reader::folders, R"([{"id":"a","name":"A","snippets":[],"snippets":[]}])"},
    {"snippets as object", Reader::folders, R"([{"id":"a","name":"A","snippets":{}}])"},
    {"subfolders null", Reader::folders, R"([{"id":"a","name":"A","subfolders":null}])"},
    {"malformed deep subfolder", Reader::folders,
     R"([{"id":"a","name":"A","subfolders":[{"id":"b","subfolders":[]}]}])"},
    {"folder given as array", Reader::folders, R"([[]])"},
    {"folder list as object", Reader::folders, R"({"id":"a","name":"A"})"},
    {"text after the document", Reader::folders, "[] x"},
    {"second document", Reader::folders, "[][]"},
    {"comment", Reader::folders, "[] // none"},
    {"truncated", Reader::folders, R"([{"id":"a","name":"A")"},
    {"empty text", Reader::folders, ""},
    {"white space only", Reader::folders, " \n"},
    {"invalid UTF-8 in a name", Reader::folders, "[{\"id\":\"a\",\"name\":\"\xc3\x28\"}]"},
    {"invalid UTF-8 in a skipped value", Reader::folders, "[{\"id\":\"a\",\"name\":\"A\",\"x\":\"\xff\"}]"},
    {"lone surrogate escape", Reader::folders, R"([{"id":"a","name":"\ud800"}])"},
    {"Latin-1 byte outside a string", Reader::folders, "[]\xa0"},
    {"cache without version", Reader::cache, R"({"folders":[{"id":"a","name":"A"}]})"},
    {"cache without folders", Reader::cache, R"({"version":""})"},
    {"cache version as number", Reader::cache, R"({"version":1,"folders":[]})"},
    {"cache version twice", Reader::cache, R"({"version":"","version":"","folders":[]})"},
    {"cache as array", Reader::cache, R"([])"},
    {"cache as string", Reader::cache, R"("x")"},
    {"response unchanged as string", Reader::response, R"({"unchanged":"true"})"},
    {"response unchanged null", Reader::response, R"({"unchanged":null})"},
    {"response folders null", Reader::response, R"({"folders":null})"},
    {"response version twice", Reader::response, R"({"version":1,"version":1})"},
    {"response with a bad folder", Reader::response, R"({"unchanged":false,"folders":[{"id":"a"}]})"},
    {"response as array", Reader::response, R"([{"unchanged":true}])"},
    {"number out of range", Reader::response, R"({"version":1e999})"},
    {"nesting beyond the limit", Reader::response, "{\"x\":" + std::string(600, '[') + std::string(600, ']') + "}"},
};

TEST(MalformedJson, EveryCaseMakesTheWholeDocumentMalformed)
{
    for (const auto& c : kCases) {
        EXPECT_FALSE(reads(c.reader, c.json)) << c.what;
    }
}

TEST(MalformedJson, TheSameDocumentsWithoutTheFaultAreRead)
{
    EXPECT_TRUE(read_folders(R"([{"id":"a","name":"A","snippets":[{"id":"s","name":"S","html":"","text":""}]}])"));
    EXPECT_TRUE(read_folders(R"([{"id":"a","name":"A","x":1,"x":2}])")); // unknown keys may repeat
    // Both halves of a surrogate pair make one character; the table has the lone half that is
    // refused.
    EXPECT_TRUE(read_folders(R"([{"id":"a","name":"\ud83d\ude00 ü"}])"));
    // An empty version is fine in a cache as long as the member is there.
    EXPECT_TRUE(read_cache(R"({"version":"","folders":[]})"));
    EXPECT_TRUE(read_library_response(R"({"unchanged":false,"version":1,"folders":[]})"));
    // With the outer object this is 501 levels deep, against 601 in the table's nesting row.
    EXPECT_TRUE(read_library_response("{\"x\":" + std::string(500, '[') + std::string(500, ']') + "}"));
}

// The record limits count the whole document, nested folders too; one
// record beyond either makes it malformed like any other fault.
TEST(MalformedJson, MoreSnippetsOrFoldersThanTheLimitsAreMalformed)
{
    // Puts a comma before every item but the first, so a count of 0 gives an empty list. The items
    // all share one id, which the readers accept.
    const auto snippets = [](std::size_t count) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += std::string(i ? "," : "") + R"({"id":"s","name":"S"})";
        return list;
    };
    // Two folders, the second one inside the first; the snippets split between them.
    const auto library = [&](std::size_t first, std::size_t second) {
        // Has both version and folders, so the same text suits the cache reader and the response
        // reader.
        return R"({"version":"1","folders":[{"id":"a","name":"A","snippets":[)" + snippets(first) +
               R"(],"subfolders":[{"id":"b","name":"B","snippets":[)" + snippets(second) + "]}]}]}";
    };
    // The second share is the limit minus half, not half again, so the sum is exact for an odd
    // limit too: 7 would split into 3 and 4.
    const std::size_t half = strict::kMaxSnippets / 2;
    EXPECT_TRUE(read_library_response(library(half, strict::kMaxSnippets - half)));
    // Neither folder exceeds the limit by itself; only a count carried across both finds the extra
    // snippet.
    EXPECT_FALSE(read_library_response(library(half, strict::kMaxSnippets - half + 1)));
    // The same limit through the cache reader, with all snippets in the outer folder.
    EXPECT_FALSE(read_cache(library(strict::kMaxSnippets + 1, 0)));

    const auto folders = [](std::size_t count) {
        std::string list;
        for (std::size_t i = 0; i < count; ++i)
            list += std::string(i ? "," : "") + R"({"id":"f","name":"F"})";
        return "[" + list + "]";
    };
    EXPECT_TRUE(read_folders(folders(strict::kMaxFolders)));
    EXPECT_FALSE(read_folders(folders(strict::kMaxFolders + 1)));
    // The inner list alone would be allowed; folder "a" around it brings the total to one above
    // the limit.
    EXPECT_FALSE(read_folders(R"([{"id":"a","name":"A","subfolders":)" + folders(strict::kMaxFolders) + "}]"));
}

// Any value in a member the record does not know is checked as JSON all the
// same: the reader accepts exactly what a complete JSON parser accepts.
TEST(MalformedJson, SkippedValuesFollowTheJsonGrammar)
{
    // Good and bad values are mixed without labels, since the expected result comes from
    // nlohmann::json. Some pairs lie just on either side of a rule: 1e308 fits a double and 2e308
    // does not, and a surrogate pair is valid where a lone half is not.
    const std::string values[] = {
        "0",
        "-0",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "1E-2",
        "-12.5e3",
        "+1",
        "0x1",
        "1e308",
        "2e308",
        "-2e308",
        "1e-400",
        "123456789012345678901234567890",
        "true",
        "tru",
        "TRUE",
        "nul",
        "null",
        "NaN",
        "\"\"",
        "\"\\u00e4\"",
        "\"\\u00g4\"",
        "\"\\x\"",
        "\"\\ud83d\\ude00\"",
        "\"\\udc00\"",
        "\"\\ud83dx\"",
        "\"\t\"",
        "\"\x7f\"",
        "\"\xc3\xa4\"",
        "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xf0\x9f\x98\"",
        "[]",
        "[1,]",
        "[,1]",
        "[1 2]",
        "{}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{1:2}",
        "{\"a\":1 \"b\":2}",
        "[[[]]]",
        "[",
        "]",
        "",
    };
    for (const std::string& value : values) {
        // The document around the value is sound, so the value alone decides. The empty string
        // leaves "x": without a value, which is refused.
        const std::string document = R"([{"id":"a","name":"A","x":)" + value + "}]";
        EXPECT_EQ(read_folders(document).has_value(), nlohmann::json::accept(document)) << value;
    }
}

} // namespace
} // namespace satzwerk
