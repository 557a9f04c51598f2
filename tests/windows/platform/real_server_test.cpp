// The Windows HTTP client in a whole sync pass against the real snippet
// server, which the Wine run starts natively on loopback with a published
// library (tests/windows/run-under-wine) and names in the environment.

#include "core/state/app.h"
#include "core/sync/sync_loop.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace satzwerk
{
namespace
{

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

TEST(WinHttpRealServer, FetchesThePublishedLibraryThenFindsItUnchangedAndRefusesAWrongToken)
{
    const std::string server = environment("SATZWERK_TEST_SERVER_URL");
    const std::string token = environment("SATZWERK_TEST_TOKEN");
    if (server.empty() || token.empty())
        GTEST_SKIP() << "no snippet server given (the Wine run starts one when the server is built)";
    test::TestApp t;
    t.sign_in(server + "/", token);
    SyncOptions options;

    sync_pass(t.app, options);
    {
        std::lock_guard lock(t.state.status_lock);
        EXPECT_EQ(t.state.status, "ok");
    }
    Cache first;
    {
        std::lock_guard lock(t.state.library_lock);
        first = t.state.library;
    }
    ASSERT_EQ(first.folders.size(), 1u);
    EXPECT_EQ(first.folders[0].name, "Gr\xc3\xbc\xc3\x9f"
                                     "e");
    ASSERT_EQ(first.folders[0].snippets.size(), 1u);
    EXPECT_EQ(first.folders[0].snippets[0].html, "<b>Hallo</b>");
    EXPECT_EQ(t.desktop.events_named("library").size(), 1u);

    sync_pass(t.app, options); // known=<version>: unchanged
    EXPECT_EQ(t.desktop.events_named("library").size(), 1u);

    t.sign_in(server, token + "x");
    sync_pass(t.app, options);
    std::lock_guard lock(t.state.status_lock);
    EXPECT_EQ(t.state.status, "auth");
}

} // namespace
} // namespace satzwerk
