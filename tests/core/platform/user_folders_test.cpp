/*
 * Checks how the data folder's path follows from HOME and XDG_CONFIG_HOME. Each test changes the
 * process environment through a guard object and then asks for the user folders anew, so an
 * expectation reads the values set just before it. The guard's destructor puts the old values
 * back, which keeps one test's changes from reaching the next.
 */
#include "core/store/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace satzwerk
{
namespace
{

// Sets environment variables for one test and puts the old values back.
class Environment
{
public:
    ~Environment()
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    void set(const std::string& name, const char* value)
    {
        // Only the first change of a name saves the old value. Otherwise the second set of
        // XDG_CONFIG_HOME would record the test's own /srv/konfig as the value to restore.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            // nullopt marks a variable that did not exist, so the destructor unsets it. The text
            // is copied because a later setenv may invalidate getenv's pointer.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(DataFolder, FollowsTheXdgConfigFolder)
{
    Environment env;
    env.set("HOME", "/home/anna");

    env.set("XDG_CONFIG_HOME", "/srv/konfig");
    EXPECT_EQ(data_folder(platform::user_folders()), std::filesystem::path("/srv/konfig/team.velmora.satzwerk"));

    env.set("XDG_CONFIG_HOME", "relativ/konfig"); // not absolute: ignored
    EXPECT_EQ(data_folder(platform::user_folders()), std::filesystem::path("/home/anna/.config/team.velmora.satzwerk"));

    env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(data_folder(platform::user_folders()), std::filesystem::path("/home/anna/.config/team.velmora.satzwerk"));
}

TEST(DataFolder, FallsBackToThePasswordDatabaseWithoutHome)
{
    Environment env;
    env.set("XDG_CONFIG_HOME", nullptr);
    env.set("HOME", nullptr);
    // The real home folder differs by machine, so only the tail of the path is compared.
    const auto folder = data_folder(platform::user_folders());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->filename(), "team.velmora.satzwerk");
    EXPECT_EQ(folder->parent_path().filename(), ".config");
}

} // namespace
} // namespace satzwerk
