/*
 * Checks the permission bits that storing leaves on the data folder and its files, for new files
 * as well as for one that was readable by others before.
 */
#include "core/store/files.h"

#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace satzwerk
{
namespace
{

unsigned mode_of(const std::filesystem::path& path)
{
    struct stat info {
    };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type bits, so a folder compares as 0700 and not as 040700.
    return info.st_mode & 07777;
}

// The session token is a secret: only the user may read the files.
TEST(FileModes, FolderAndFilesAreTheUsersAlone)
{
    test::TempFolder temp;
    const auto parent = temp.path() / "config";
    const auto folder = parent / "team.velmora.satzwerk";
    // A umask of 0 takes no bits away, so the modes checked below have to come from the store
    // functions and not from the user's settings.
    const mode_t old_mask = ::umask(0);

    ASSERT_TRUE(store_config(folder, Config{"s", "geheim", false, true}));
    ASSERT_TRUE(store_cache(folder, Cache{}));
    ::umask(old_mask);

    EXPECT_EQ(mode_of(parent), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "config.json"), 0600u);
    EXPECT_EQ(mode_of(folder / "library-cache.json"), 0600u);
}

TEST(FileModes, AnOpenFileIsTightenedOnTheNextWrite)
{
    test::TempFolder temp;
    test::put_file(temp.path() / "config.json", "{}");
    ::chmod((temp.path() / "config.json").c_str(), 0644);

    ASSERT_TRUE(store_config(temp.path(), Config{"s", "geheim", false, true}));
    EXPECT_EQ(mode_of(temp.path() / "config.json"), 0600u);
}

} // namespace
} // namespace satzwerk
