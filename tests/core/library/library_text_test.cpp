#include "core/library/library_json.h"
#include "core/library/library_text.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

// Strings a writer can get wrong: every escape, control characters, quotes,
// non-ASCII in each length, invalid UTF-8 and the empty string.
std::vector<Folder> awkward_library()
{
    Snippet plain{"s1", "Gruß", "<p>\"zitiert\" \\ / & ü</p>", "Zeile 1\nZeile 2\tTab\r\b\f"};
    Snippet control{"s2", std::string("nul\0x\x01\x1f\x7f", 9), "", ""};
    Snippet wide{"s3", "€ 𝄞 日本", "\xc3\x28 kaputt \xff", "ende\xe2\x82"};
    plain.abbreviation = ";mfg";
    wide.abbreviation = "#\"ü\xff";
    Folder inner{"f2", "", {}, {}};
    Folder empty{"f3", "leer", {}, {}};
    Folder outer{"f1", "Außen", {plain, control}, {inner, Folder{"f4", "x", {wide}, {empty}}}};
    return {outer, Folder{"f5", "zweiter", {}, {}}};
}

TEST(LibraryText, WritesTheSameBytesAsTheValueTree)
{
    for (const auto& folders : {awkward_library(), std::vector<Folder>{}}) {
        EXPECT_EQ(folders_text(folders), dump_compact(to_json(folders)));
        const std::string version = "v\"1\"";
        EXPECT_EQ(cache_text(version, folders), dump_indented(to_json(Cache{version, folders})));
    }
}

// The first top-level folder whole with everything below it; every other
// folder, at any depth, with an empty snippet list.
TEST(LibraryText, OutlineHasTheFirstFolderWholeAndTheOthersWithoutSnippets)
{
    std::vector<Folder> folders = awkward_library();
    folders[1].snippets = folders[0].snippets;
    folders[1].subfolders = folders[0].subfolders;
    std::vector<Folder> expected = folders;
    const auto empty_snippets = [](auto& self, Folder& folder) -> void {
        folder.snippets.clear();
        for (Folder& sub : folder.subfolders)
            self(self, sub);
    };
    empty_snippets(empty_snippets, expected[1]);
    EXPECT_EQ(outline_text(folders), dump_compact(to_json(expected)));
    EXPECT_EQ(outline_text({}), "[]");
    EXPECT_EQ(outline_text({folders[0]}), folders_text({folders[0]}));
}

// Folder by folder, also across the pieces the text is handed over in; a
// failed write is reported from then on.
TEST(LibraryText, CacheWrittenFolderByFolderIsTheSameText)
{
    std::vector<Folder> large = awkward_library();
    for (int i = 0; i < 3; ++i)
        large.push_back(Folder{"big" + std::to_string(i), std::string(200 * 1024, 'x'), {}, {}});
    const struct {
        std::vector<Folder> folders;
        bool several_pieces;
    } cases[] = {{awkward_library(), false}, {large, true}, {{}, false}};
    for (const auto& c : cases) {
        std::string written;
        int pieces = 0;
        CacheTextStream stream("v\"2\"", [&](std::string_view piece) {
            written += piece;
            ++pieces;
            return true;
        });
        for (const Folder& folder : c.folders)
            EXPECT_TRUE(stream.add(folder));
        EXPECT_TRUE(stream.finish());
        EXPECT_EQ(written, cache_text("v\"2\"", c.folders));
        EXPECT_EQ(pieces > 1, c.several_pieces);
    }

    CacheTextStream failing("v", [](std::string_view) { return false; });
    EXPECT_TRUE(failing.add(large[0])); // still in the buffer
    bool failed = false;
    for (std::size_t i = 1; i < large.size(); ++i)
        failed = !failing.add(large[i]) || failed;
    EXPECT_TRUE(failed);
    EXPECT_FALSE(failing.finish());
}

TEST(LibraryText, ValidTextReadsBackToTheSameRecords)
{
    std::vector<Folder> folders = awkward_library();
    folders[0].subfolders[1].snippets.clear(); // the invalid UTF-8 becomes U+FFFD
    const auto cache = read_cache(cache_text("7", folders));
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->folders, folders);
    EXPECT_EQ(read_folders(folders_text(folders)), folders);
}

// The writer and the reader skip plain runs many bytes a step; what ends a
// run must be found at every offset within and across those steps.
TEST(LibraryText, FindsEachAwkwardByteAtEveryOffset)
{
    const std::string awkward[] = {"\"", "\\",   "\n",  std::string(1, '\0'), "\x1f", "\x7f", "ü", "€",
                                   "𝄞",  "\xff", "\xc3"};
    for (const std::string& piece : awkward) {
        for (std::size_t at = 0; at <= 40; ++at) {
            std::string text(48, 'a');
            text.replace(at, 1, piece);
            const std::vector<Folder> folders{Folder{"f", text, {}, {}}};
            const std::string written = folders_text(folders);
            ASSERT_EQ(written, dump_compact(to_json(folders))) << "at " << at;
            if (piece != "\xff" && piece != "\xc3") {
                EXPECT_EQ(read_folders(written), folders) << "at " << at;
            }
            // Raw in the JSON text, a control character or a broken sequence is refused.
            const bool valid_raw = static_cast<unsigned char>(piece[0]) >= 0x20 && piece != "\xff" && piece != "\xc3" &&
                                   piece != "\"" && piece != "\\";
            const std::string raw = R"([{"id":"f","name":")" + text + R"("}])";
            EXPECT_EQ(read_folders(raw).has_value(), valid_raw) << "at " << at;
        }
    }
}

} // namespace
} // namespace satzwerk
