// The settings files' atomic replace and the data folders, with the Windows
// calls.

#include "core/platform/files.h"
#include "core/platform/user_folders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace satzwerk
{
namespace
{

namespace fs = std::filesystem;

// Gives each test an empty folder and a target path in it that doesn't exist yet. The folder is
// listed afterwards, so nothing but the code under test may put files there.
class ReplaceFile : public ::testing::Test
{
protected:
    ReplaceFile()
    {
        // The process id keeps parallel runs apart. Ids are reused, so a folder left by an earlier
        // run that was cut short is cleared first.
        folder = fs::temp_directory_path() / ("satzwerk-replace-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        target = folder / "config.json";
    }
    ~ReplaceFile() override { fs::remove_all(folder); }

    // A file that can't be opened reads as an empty string, not as an error; the concurrent reader
    // below relies on that.
    static std::string read(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::size_t files_in_folder() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path folder;
    fs::path target;
};

TEST_F(ReplaceFile, ReplacesTheContentAndLeavesNoTemporaryFile)
{
    // The first call covers a target that doesn't exist yet, the second an existing one. A
    // temporary file left by either would raise the count above 1.
    ASSERT_TRUE(platform::replace_file(target, "alt"));
    ASSERT_TRUE(platform::replace_file(target, "neu \xc3\xa4"));

    EXPECT_EQ(read(target), "neu \xc3\xa4");
    EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(ReplaceFile, TargetHeldOpenByAnotherProgramKeepsTheOldContent)
{
    ASSERT_TRUE(platform::replace_file(target, "alt"));
    // Another program has the file open without letting it be replaced.
    const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The handle shares reading only. Windows then refuses others write and delete access, which
    // replacing the file would need, so the call below must report failure.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(platform::replace_file(target, "neu"));
    CloseHandle(held);

    EXPECT_EQ(read(target), "alt");
    // A refused replace must also remove the new content it had prepared: only the target remains.
    EXPECT_EQ(files_in_folder(), 1u);
}

TEST_F(ReplaceFile, AReaderSeesEitherTheOldOrTheNewFileNeverAPart)
{
    // The two contents differ in both letter and length, so a mixture, a shortened file or a
    // partly overwritten one equals neither.
    const std::string first(256 * 1024, 'a');
    const std::string second(128 * 1024, 'b');
    ASSERT_TRUE(platform::replace_file(target, first));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = read(target);
            // Neither content is empty, so an empty result is not counted as a torn read.
            if (seen.empty())
                continue; // could not be opened at that moment
            ++reads;
            if (seen != first && seen != second)
                ++torn;
        }
    });
    // Even rounds write the second content and odd ones the first, so round 0 already changes the
    // file. The result is ignored because the reader may hold the file open at that moment.
    for (int i = 0; i < 100; ++i)
        platform::replace_file(target, i % 2 ? first : second);
    done = true;
    reader.join();

    EXPECT_EQ(torn, 0);
    // Without a single successful read, zero torn reads would prove nothing.
    EXPECT_GT(reads, 0);
    // (While the reader had it open, a replace may have been refused.)
    ASSERT_TRUE(platform::replace_file(target, first));
    EXPECT_EQ(read(target), first);
}

TEST(UserFolders, AreTheProfileAndTheRoamingApplicationData)
{
    const platform::UserFolders folders = platform::user_folders();

    // Both values are optional, so this must stop the test before they are dereferenced below.
    ASSERT_TRUE(folders.home && folders.settings);
    EXPECT_TRUE(folders.home->is_absolute());
    EXPECT_TRUE(fs::is_directory(*folders.settings));
    EXPECT_EQ(folders.settings->filename(), "Roaming");
    EXPECT_EQ(folders.settings->parent_path().filename(), "AppData");
}

} // namespace
} // namespace satzwerk
