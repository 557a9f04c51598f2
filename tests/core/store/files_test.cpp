/*
 * Stores and loads the config and the library cache through real files in a temporary folder. The
 * tests compare exact bytes, read back what was stored and list the folder afterwards, so that a
 * leftover temporary file shows up as an extra name. Failures are expected as return values: a
 * store that cannot finish gives false, and a load gives nothing for a file that is missing,
 * malformed or not a file.
 */
#include "core/store/files.h"

#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace satzwerk
{
namespace
{

using test::file_bytes;
using test::put_file;
using test::TempFolder;

// A directory iterator has no fixed order, so the names are sorted before they are compared with a
// written list. Folders are listed too, not just files.
std::vector<std::string> file_names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, StoreCreatesTheFolderAndWritesTheExactFiles)
{
    TempFolder temp;
    // Neither of the last two folders exists yet, so the first store has to create both levels.
    const auto folder = temp.path() / "roaming" / "team.velmora.satzwerk";

    ASSERT_TRUE(store_config(folder, Config{"https://bausteine.example", std::nullopt, false, true}));
    ASSERT_TRUE(store_cache(folder, Cache{}));

    EXPECT_EQ(file_bytes(folder / "config.json"), "{\n"
                                                  "  \"server\": \"https://bausteine.example\",\n"
                                                  "  \"token\": null,\n"
                                                  "  \"pinned\": false,\n"
                                                  "  \"autostart_initialized\": true\n"
                                                  "}");
    EXPECT_EQ(file_bytes(folder / "library-cache.json"), "{\n  \"version\": \"\",\n  \"folders\": []\n}");
    EXPECT_EQ(file_names(folder), (std::vector<std::string>{"config.json", "library-cache.json"}));
}

TEST(Files, LoadReadsWhatStoreWrote)
{
    TempFolder temp;
    const Config config{"https://bausteine.example", "geheim", true, true};
    // The subfolder inside the first folder checks that nesting survives, and the umlauts and
    // German quotes check the encoding.
    const Cache cache{
        "42",
        {Folder{"f", "Grüße", {Snippet{"s", "„Gruß“", "<b>Hallo</b>", "Hallo"}}, {Folder{"g", "Unter", {}, {}}}}}};

    ASSERT_TRUE(store_config(temp.path(), config));
    ASSERT_TRUE(store_cache(temp.path(), cache));
    EXPECT_EQ(load_config(temp.path()), config);
    EXPECT_EQ(load_cache(temp.path()), cache);
    EXPECT_NE(file_bytes(temp.path() / "library-cache.json").find("„Gruß“"), std::string::npos);
}

TEST(Files, StoreReplacesTheWholeOldFile)
{
    TempFolder temp;
    // The old content is longer than the new. Writing over it without cutting it off would leave x
    // characters after the object, and the load would fail.
    put_file(temp.path() / "config.json", std::string(4096, 'x'));
    ASSERT_TRUE(store_config(temp.path(), Config{"s", std::nullopt, false, false}));
    EXPECT_EQ(load_config(temp.path()), (Config{"s", std::nullopt, false, false}));
    EXPECT_EQ(file_names(temp.path()), std::vector<std::string>{"config.json"});
}

TEST(Files, FailedStoreLeavesNoTemporaryFile)
{
    TempFolder temp;
    std::filesystem::create_directory(temp.path() / "library-cache.json"); // cannot be replaced by a file
    EXPECT_FALSE(store_cache(temp.path(), Cache{}));
    // Only the blocking folder is left, so the failed store removed whatever it had written beside
    // it.
    EXPECT_EQ(file_names(temp.path()), std::vector<std::string>{"library-cache.json"});

    // With a regular file where the folder belongs, no file can be created below it.
    put_file(temp.path() / "kein-ordner", "");
    EXPECT_FALSE(store_config(temp.path() / "kein-ordner", Config{}));
}

TEST(Files, MissingOrInvalidFilesLoadAsNothing)
{
    TempFolder temp;
    const auto folder = temp.path() / "fehlt";
    EXPECT_FALSE(load_config(folder));
    EXPECT_FALSE(load_cache(folder));
    EXPECT_FALSE(std::filesystem::exists(folder)); // reading never creates the folder

    const std::string bad_configs[] = {
        R"({"token":"t"})", // no server
        R"({"server":"s"})"
        "\n}", // text after the object
    };
    for (const auto& bytes : bad_configs) {
        // Each round overwrites the same file, so a bad text never meets the remains of the one
        // before.
        put_file(temp.path() / "config.json", bytes);
        EXPECT_FALSE(load_config(temp.path())) << bytes;
    }

    const std::string bad_caches[] = {
        R"({"folders":[{"id":"a","name":"A"}]})",                                   // no version
        "{\"version\":\"\",\"folders\":[{\"id\":\"a\",\"name\":\"\xfc\"}]}",        // not UTF-8
        "{\n  \"version\": \"\",\n  \"folders\": [\n    {\n      \"id\": \"a\",\n", // cut off
    };
    for (const auto& bytes : bad_caches) {
        put_file(temp.path() / "library-cache.json", bytes);
        EXPECT_FALSE(load_cache(temp.path())) << bytes;
    }

    // A folder where the file should be.
    const auto other = temp.path() / "ordner";
    // On Linux a folder can be opened for reading and only the read itself fails, so a successful
    // open does not prove that there is a file.
    std::filesystem::create_directories(other / "config.json");
    EXPECT_FALSE(load_config(other));
}

} // namespace
} // namespace satzwerk
