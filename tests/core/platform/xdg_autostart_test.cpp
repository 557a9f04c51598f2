/*
 * Runs the autostart switch against real files in a temporary folder. Enabling writes a desktop
 * entry, and the query goes by that entry's presence and content. The last test checks the quoting
 * of the program path on its own.
 */
#include "core/platform/linux/xdg_autostart.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <fstream>

namespace satzwerk
{
namespace
{

TEST(XdgAutostart, enable_disable_and_query_the_entry)
{
    test::TempFolder home;
    // The autostart folder does not exist yet: the query has to answer false, and enable() has to
    // create it.
    XdgAutostart autostart(home.path() / "autostart", "/opt/Satzwerk App/satzwerk");
    EXPECT_EQ(autostart.is_enabled(), false);
    EXPECT_TRUE(autostart.enable().ok());
    EXPECT_TRUE(autostart.enable().ok()); // already on
    EXPECT_EQ(autostart.is_enabled(), true);

    std::ifstream in(home.path() / "autostart" / "team.velmora.satzwerk.desktop");
    const std::string entry{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(entry.find("Exec=\"/opt/Satzwerk App/satzwerk\"\n"), std::string::npos) << entry;

    EXPECT_TRUE(autostart.disable().ok());
    EXPECT_TRUE(autostart.disable().ok()); // already off
    EXPECT_EQ(autostart.is_enabled(), false);
}

TEST(XdgAutostart, an_entry_hidden_by_the_desktop_counts_as_off)
{
    test::TempFolder home;
    XdgAutostart autostart(home.path(), "/usr/bin/satzwerk");
    std::ofstream(home.path() / "team.velmora.satzwerk.desktop") << "[Desktop Entry]\nHidden=true\n";
    EXPECT_EQ(autostart.is_enabled(), false);
}

TEST(XdgAutostart, enabling_reports_a_folder_that_cannot_be_made)
{
    test::TempFolder home;
    // A regular file in the place of a parent folder makes creating the folder fail for every
    // user, root included.
    std::ofstream(home.path() / "file") << "x";
    XdgAutostart autostart(home.path() / "file" / "autostart", "/usr/bin/satzwerk");
    EXPECT_FALSE(autostart.enable().ok());
}

TEST(XdgAutostart, exec_value_quotes_and_escapes_the_path)
{
    EXPECT_EQ(desktop_exec_value("/usr/bin/satzwerk"), "\"/usr/bin/satzwerk\"");
    // Two layers of escaping add up: quoting turns $ into \$, then the string value doubles the
    // backslash, giving \\$. A single backslash thus becomes four. The percent sign is doubled
    // because %u would be a field code.
    EXPECT_EQ(desktop_exec_value("/a b/$x\"y`z\\w%u"), R"("/a b/\\$x\\"y\\`z\\\\w%%u")");
}

} // namespace
} // namespace satzwerk
