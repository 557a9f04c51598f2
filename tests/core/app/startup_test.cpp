/*
 * Runs run_startup() on a fresh TestApp and checks what it leaves behind: autostart, config.json,
 * the tray, the window and the cached library. What a test puts into the data folder before the
 * call decides the path, and an empty folder counts as the first run. The fakes count calls, so
 * the tests can also tell that something was not even attempted.
 */
#include "core/app/startup.h"
#include "core/store/files.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <fstream>

namespace satzwerk
{
namespace
{

using test::file_bytes;
using test::folder;
using test::put_file;
using test::TestApp;

TEST(Startup, first_run_enables_autostart_writes_config_and_shows_the_window)
{
    TestApp t;
    int sync_starts = 0;
    // Stands in for the real loop and only counts how often it is started.
    t.app.start_sync_loop = [&](App&) { ++sync_starts; };

    EXPECT_TRUE(run_startup(t.app).ok());

    EXPECT_TRUE(t.autostart.on());
    // Compared byte for byte, which fixes the member order, the indentation and the missing final
    // line break. An absent token is written as null, while an unset hotkey is left out.
    EXPECT_EQ(file_bytes(t.data_folder() / "config.json"),
              "{\n  \"server\": \"https://bausteine.example.test\",\n  \"token\": null,\n  \"pinned\": false,\n"
              "  \"autostart_initialized\": true\n}");
    EXPECT_TRUE(t.watcher.started());
    ASSERT_EQ(t.desktop.tray_menus().size(), 1u);
    // Without a token the menu begins with the entry for signing in.
    EXPECT_EQ(t.desktop.tray_menus()[0].front().label, "Anmelden \u2026");
    EXPECT_EQ(t.desktop.always_on_top(), false);
    EXPECT_EQ(t.desktop.shown(), 1);
    EXPECT_EQ(sync_starts, 1);
}

TEST(Startup, the_window_rule_follows_token_and_pin)
{
    struct Case {
        const char* config;
        bool on_top;
        int shown;
    };
    // Staying on top follows the pin alone. The window shows when it is pinned or when no token is
    // stored, so only the first row, signed in and unpinned, starts hidden.
    const Case cases[] = {
        {R"({"server":"s","token":"t","pinned":false,"autostart_initialized":true})", false, 0},
        {R"({"server":"s","token":"t","pinned":true,"autostart_initialized":true})", true, 1},
        {R"({"server":"s","token":null,"pinned":false,"autostart_initialized":true})", false, 1},
    };
    for (const Case& c : cases) {
        TestApp t;
        put_file(t.data_folder() / "config.json", c.config);
        EXPECT_TRUE(run_startup(t.app).ok());
        EXPECT_EQ(t.desktop.always_on_top(), c.on_top) << c.config;
        EXPECT_EQ(t.desktop.shown(), c.shown) << c.config;
    }
}

TEST(Startup, without_a_system_tray_the_window_shows_and_says_how_to_reach_it)
{
    TestApp t;
    put_file(t.data_folder() / "config.json",
             R"({"server":"s","token":"t","pinned":false,"autostart_initialized":true})");
    t.desktop.system_tray = false;
    ASSERT_TRUE(run_startup(t.app).ok());
    EXPECT_EQ(t.desktop.shown(), 1) << "signed in and unpinned, the program would be nowhere to be seen";
    EXPECT_EQ(t.app.notice, tray_missing_notice);
    EXPECT_EQ(t.desktop.tray_menus().size(), 1u) << "the icon is still made, for a tray that starts later";
}

TEST(Startup, a_user_who_switched_autostart_off_keeps_it_off)
{
    TestApp t;
    const std::string config = R"({"server":"s","token":"t","pinned":false,"autostart_initialized":true})";
    put_file(t.data_folder() / "config.json", config);
    EXPECT_TRUE(run_startup(t.app).ok());
    EXPECT_FALSE(t.autostart.on());
    // The stored autostart_initialized keeps the start from touching the facility at all, so the
    // user's choice survives.
    EXPECT_EQ(t.autostart.switches(), 0);
    EXPECT_EQ(file_bytes(t.data_folder() / "config.json"), config); // not rewritten
}

TEST(Startup, an_invalid_config_is_replaced_by_defaults_and_a_failed_enable_is_not_retried)
{
    TestApp t;
    // The server is missing, which makes the whole file invalid: its token, its pin and its
    // autostart_initialized are not taken over either. Autostart is therefore tried as on a first
    // run.
    put_file(t.data_folder() / "config.json", R"({"token":"t","pinned":true,"autostart_initialized":true})");
    t.autostart.set_broken(true);
    EXPECT_TRUE(run_startup(t.app).ok());
    EXPECT_EQ(t.autostart.switches(), 1);
    const std::optional<Config> saved = load_config(t.data_folder());
    ASSERT_TRUE(saved);
    // The last member is true although enabling failed, so the next start will not try again.
    EXPECT_EQ(*saved, (Config{test::test_default_server, std::nullopt, false, true}));
}

TEST(Startup, the_cached_library_is_in_place_before_the_first_sync)
{
    TestApp t;
    put_file(t.data_folder() / "config.json",
             R"({"server":"s","token":"t","pinned":false,"autostart_initialized":true})");
    // Must be written before the start, which reads it.
    ASSERT_TRUE(store_cache(t.data_folder(), {"v3", {folder("f", "Briefe")}}));
    EXPECT_TRUE(run_startup(t.app).ok());
    EXPECT_EQ(t.state.library, (Cache{"v3", {folder("f", "Briefe")}}));
    // The very first menu already lists the cached folder, so no later rebuild was needed.
    EXPECT_EQ(t.desktop.tray_menus().at(0).front().label, "Briefe");
}

TEST(Startup, fails_with_the_cause_when_the_tray_or_the_watcher_cannot_start)
{
    TestApp tray;
    tray.desktop.create_tray_error = "kein Symbol";
    EXPECT_EQ(run_startup(tray.app).error(), "kein Symbol");

    TestApp watcher;
    watcher.watcher.set_fails(true);
    // The watcher's message is left open; it only must not be empty.
    EXPECT_NE(run_startup(watcher.app).error(), "");
}

} // namespace
} // namespace satzwerk
