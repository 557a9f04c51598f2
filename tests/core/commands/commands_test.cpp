#include "core/commands/channel.h"
#include "core/commands/commands.h"
#include "core/library/library_text.h"
#include "core/store/files.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <fstream>

namespace satzwerk
{
namespace
{

using nlohmann::json;
using test::Event;
using test::file_bytes;
using test::folder;
using test::snippet;
using test::TestApp;

TEST(Channel, rejects_unknown_commands_and_bad_arguments_before_running)
{
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    };
    // A missing argument and one of the wrong type give different messages, and the latter names
    // the accepted type. Arguments that are not an object, text that is not JSON and unknown names
    // each have their own message.
    const Case cases[] = {
        {"insert_html", R"({"text":"t"})", "Befehl insert_html: das Argument \"html\" fehlt."},
        {"insert_html", R"({"html":1,"text":"t"})", "Befehl insert_html: das Argument \"html\" muss Text sein."},
        {"copy_html", R"({"html":"","text":""})", "Befehl copy_html: das Argument \"plain\" fehlt."},
        {"copy_html", R"({"html":"","text":"","plain":"ja"})",
         "Befehl copy_html: das Argument \"plain\" muss Wahrheitswert sein."},
        {"set_session", R"({"token":"t"})", "Befehl set_session: das Argument \"server\" fehlt."},
        {"set_session", R"({"server":"s","token":5})",
         "Befehl set_session: das Argument \"token\" muss Text oder null sein."},
        {"set_pinned", R"({"on":null})", "Befehl set_pinned: das Argument \"on\" muss Wahrheitswert sein."},
        {"set_autostart", "[]", "Befehl set_autostart: die Argumente müssen ein Objekt sein."},
        {"get_state", "{", "Befehl get_state: die Argumente sind kein gültiges JSON."},
        {"launch_rockets", "{}", "Unbekannter Befehl: launch_rockets"},
    };
    for (const Case& c : cases) {
        TestApp t;
        const json answer = json::parse(handle_command_json(t.app, c.name, c.args));
        EXPECT_EQ(answer, json({{"ok", false}, {"error", c.error}})) << c.name << " " << c.args;
        // A refused call must leave no trace, neither on the clipboard nor as an event.
        EXPECT_TRUE(t.clipboard.writes().empty());
        EXPECT_TRUE(t.desktop.events().empty());
    }
}

TEST(Channel, ignores_extra_members_and_accepts_a_missing_token)
{
    TestApp t;
    const json answer = json::parse(handle_command_json(t.app, "set_session", R"({"server":"https://a","x":[1]})"));
    EXPECT_EQ(answer, json({{"ok", true}, {"value", nullptr}}));
    // Leaving the token out has the same effect as passing null: nobody is signed in.
    EXPECT_EQ(t.state.config.token, std::nullopt);
}

TEST(GetState, answers_the_initial_state_in_member_order)
{
    TestApp t;
    EXPECT_EQ(handle_command_json(t.app, "get_state", "{}"),
              R"({"ok":true,"value":{"server":"https://bausteine.example.test","token":null,"pinned":false,)"
              R"("user":null,"status":"","version":"","folders":[],"platform":"linux","notice":"",)"
              R"("expansion":{"on":true,"active":false,"reason":""}}})");
}

TEST(GetState, reports_session_library_and_status)
{
    TestApp t;
    t.sign_in("https://s", "tok");
    t.state.config.pinned = true;
    remember_user(t.app, "Anna", true, false);
    t.state.library = {"v7", {folder("f", "Fö", {snippet("s", "S", "<b>x</b>", "x")})}};
    t.state.status = "offline";
    EXPECT_EQ(
        get_state(t.app).joined(),
        R"({"server":"https://s","token":"tok","pinned":true,"user":{"displayName":"Anna","isAdmin":true},)"
        R"("status":"offline","version":"v7",)"
        R"("folders":[{"id":"f","name":"Fö","snippets":[{"id":"s","name":"S","html":"<b>x</b>","text":"x"}],)"
        R"("subfolders":[]}],"platform":"linux","notice":"","expansion":{"on":true,"active":false,"reason":""}})");
}

TEST(GetState, its_outline_holds_the_first_folder_whole_and_says_whether_that_is_all)
{
    TestApp t;
    t.sign_in("https://s", "tok");
    const Folder first = folder("f", "Fö", {snippet("s", "S", "<b>x</b>", "x")});
    t.state.library = {"v7", {first}};
    const std::string one = handle_command_json(t.app, "get_state_outline", "{}");
    EXPECT_EQ(json::parse(one)["value"]["folders"], json::parse(folders_text({first}))) << one;
    EXPECT_EQ(json::parse(one)["value"]["complete"], true) << one;

    t.state.library = {"v8", {first, folder("g", "Zwei", {snippet("t", "T", "<i>y</i>", "y")})}};
    t.state.library_text.reset();
    const json two = json::parse(handle_command_json(t.app, "get_state_outline", "{}"))["value"];
    EXPECT_EQ(two["folders"], json::parse(outline_text(t.state.library.folders)));
    EXPECT_EQ(two["folders"][1]["snippets"], json::array());
    EXPECT_EQ(two["complete"], false);
    EXPECT_EQ(two["version"], "v8");
    // A first folder too large for an outline: the whole library at once.
    t.state.library.folders[0].snippets[0].html = std::string(3 * 1024 * 1024, 'x');
    t.state.library_text.reset();
    const json large = json::parse(handle_command_json(t.app, "get_state_outline", "{}"))["value"];
    EXPECT_EQ(large["folders"][1]["snippets"].size(), 1u);
    EXPECT_EQ(large["complete"], true);
    // The whole state holds everything and says nothing about it.
    const json whole = json::parse(handle_command_json(t.app, "get_state", "{}"))["value"];
    EXPECT_EQ(whole["folders"][1]["snippets"].size(), 1u);
    EXPECT_FALSE(whole.contains("complete"));
}

TEST(SetSession, stores_the_address_without_blanks_and_trailing_slashes)
{
    struct Case {
        const char* given;
        const char* stored;
    };
    // White space goes first, then the trailing slashes; the other way round the blanks would
    // shield the slashes in the first row. The default applies when nothing is left after
    // trimming, so "   " gives the default, while "///" is not yet empty at that point and ends up
    // as an empty address.
    const Case cases[] = {
        {"  https://bausteine.example.org///  ", "https://bausteine.example.org"},
        {"\t\u00a0https://a.example/x/\u3000", "https://a.example/x"},
        {"   ", test::test_default_server},
        {"", test::test_default_server},
        {"///", ""},
    };
    for (const Case& c : cases) {
        TestApp t;
        set_session(t.app, c.given, "tok");
        EXPECT_EQ(t.state.config.server, c.stored) << c.given;
    }
}

TEST(SetSession, sign_out_empties_library_and_cache_and_announces_it)
{
    TestApp t;
    t.sign_in("https://s", "tok");
    t.state.library = {"v1", {folder("f", "F")}};
    t.state.status = "ok";

    // No token means signing out, even though the server stays the same.
    set_session(t.app, "https://s", std::nullopt);

    EXPECT_EQ(t.state.library, Cache{});
    EXPECT_EQ(t.state.status, "");
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"library", "[]"}})); // no sync-status
    // The cache file is overwritten with an empty library, so the next start cannot bring back the
    // folders of the session that ended.
    EXPECT_EQ(file_bytes(t.data_folder() / "library-cache.json"), "{\n  \"version\": \"\",\n  \"folders\": []\n}");
    EXPECT_EQ(file_bytes(t.data_folder() / "config.json"),
              "{\n  \"server\": \"https://s\",\n  \"token\": null,\n  \"pinned\": false,\n"
              "  \"autostart_initialized\": false\n}");
    EXPECT_EQ(t.desktop.tray_rebuilds(), 1);
    // A pending wake-up shows that the sync loop was told about the change.
    EXPECT_TRUE(t.state.sync_wakeup.take());
}

TEST(SetSession, sign_in_keeps_the_folders_and_asks_for_a_whole_library)
{
    TestApp t;
    t.state.library = {"v1", {folder("f", "F")}};
    t.state.status = "auth";

    set_session(t.app, "https://s/", "new-token");

    // Only the version is emptied. The folders stay visible until the next sync, which can no
    // longer report "v1" as its state and so has to fetch everything.
    EXPECT_EQ(t.state.library, (Cache{"", {folder("f", "F")}}));
    EXPECT_EQ(t.state.config.token, "new-token");
    EXPECT_EQ(t.state.status, "");
    EXPECT_TRUE(t.desktop.events().empty());
    // Signing in saves the configuration but leaves the cache alone; none existed here, so none
    // may appear.
    EXPECT_FALSE(std::filesystem::exists(t.data_folder() / "library-cache.json"));
    EXPECT_EQ(load_config(t.data_folder())->token, "new-token");
    EXPECT_TRUE(t.state.sync_wakeup.take());
}

TEST(Commands, set_pinned_saves_applies_and_announces_also_without_change)
{
    TestApp t;
    // The second round repeats true and must still save, announce and rebuild. Clearing the fake
    // each time sets its counts back, so every round expects exactly one rebuild.
    for (bool on : {true, true, false}) {
        t.desktop.clear();
        ASSERT_TRUE(handle_command(t.app, "set_pinned", {{"on", on}}).ok);
        EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"pinned", on ? "true" : "false"}}));
        EXPECT_EQ(t.desktop.always_on_top(), on);
        EXPECT_EQ(t.desktop.shown(), on ? 1 : 0); // unpinning leaves the window as it is
        EXPECT_EQ(t.desktop.tray_rebuilds(), 1);
        EXPECT_EQ(load_config(t.data_folder())->pinned, on);
    }
}

TEST(Commands, autostart_commands_follow_the_facility_and_report_its_failure)
{
    TestApp t;
    EXPECT_EQ(handle_command(t.app, "get_autostart", {}).value, false);
    EXPECT_TRUE(handle_command(t.app, "set_autostart", {{"on", true}}).ok);
    EXPECT_TRUE(handle_command(t.app, "set_autostart", {{"on", true}}).ok);
    EXPECT_EQ(handle_command(t.app, "get_autostart", {}).value, true);
    // Both calls that set autostart rebuilt the tray, the second without changing anything; asking
    // for the state did not.
    EXPECT_EQ(t.desktop.tray_rebuilds(), 2);

    t.autostart.set_broken(true);
    // A facility that fails is reported as off, not as an error, although it was switched on
    // before.
    EXPECT_EQ(handle_command(t.app, "get_autostart", {}).value, false);
    const CommandResult failed = handle_command(t.app, "set_autostart", {{"on", false}});
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    // The failed attempt rebuilds the tray too, taking the count from 2 to 3, so the menu is made
    // anew from the actual state.
    EXPECT_EQ(t.desktop.tray_rebuilds(), 3);
}

TEST(Commands, window_sync_and_quit_commands_reach_the_desktop)
{
    TestApp t;
    EXPECT_TRUE(handle_command(t.app, "show_main_window", {}).ok);
    EXPECT_TRUE(handle_command(t.app, "hide_main", {}).ok);
    EXPECT_TRUE(handle_command(t.app, "sync_now", {}).ok);
    EXPECT_TRUE(handle_command(t.app, "open_accessibility_settings", {}).ok);
    EXPECT_EQ(t.desktop.shown(), 1);
    EXPECT_EQ(t.desktop.hidden(), 1);
    // sync_now runs no sync itself; it only leaves a wake-up for the loop.
    EXPECT_TRUE(t.state.sync_wakeup.take());
    // Checked before quit_app, so that the code 0 below can only come from that command.
    EXPECT_EQ(t.desktop.quit_code(), std::nullopt);
    EXPECT_TRUE(handle_command(t.app, "quit_app", {}).ok);
    EXPECT_EQ(t.desktop.quit_code(), 0);
}

TEST(Commands, read_old_mac_library_answers_the_file_or_the_german_error)
{
    const std::string missing = "Keine Bausteine der alten Mac-App auf diesem Computer gefunden.";
    TestApp t;
    EXPECT_EQ(read_old_mac_library(t.app).error, missing);

    const auto file = *t.app.home_folder / "Library/Application Support/Satzwerk/bausteine.json";
    // Writing the file does not create its folders, so they have to exist first.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << R"([{"name":"Grüße"}])";
    const CommandResult found = read_old_mac_library(t.app);
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.value, R"([{"name":"Grüße"}])");

    // Opening the file again empties it, leaving only these two bytes. They are not valid UTF-8,
    // and such a file is answered as if there were none.
    std::ofstream(file, std::ios::binary) << "\xff\xfe";
    EXPECT_EQ(read_old_mac_library(t.app).error, missing);

    // A folder at the file's path, and a file whose reading fails.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(read_old_mac_library(t.app).error, missing);
#ifndef _WIN32
    // Removes the empty folder from the step before, since the link needs the path to be free.
    std::filesystem::remove(file);
    std::filesystem::create_symlink("/proc/self/mem", file); // reading it at offset 0 fails with EIO
    EXPECT_EQ(read_old_mac_library(t.app).error, missing);
#endif

    // An unknown home folder is a different cause from a missing file and has its own message.
    t.app.home_folder.reset();
    EXPECT_EQ(read_old_mac_library(t.app).error, "Der Benutzerordner konnte nicht ermittelt werden.");
}

TEST(Commands, insert_and_copy_go_through_the_clipboard)
{
    TestApp t;
    EXPECT_TRUE(handle_command(t.app, "copy_html", {{"html", "<b>x</b>"}, {"text", "x"}, {"plain", true}}).ok);
    EXPECT_TRUE(handle_command(t.app, "insert_html", {{"html", "<b>x</b>"}, {"text", "x"}}).ok);
    ASSERT_EQ(t.clipboard.writes().size(), 2u);
    // The copy was asked for as plain text, so no HTML reaches the clipboard even though some was
    // passed.
    EXPECT_EQ(t.clipboard.writes()[0].html_fragment, std::nullopt);
    // Inserting does offer HTML, wrapped in a div and with the bold weight written out as a style.
    EXPECT_EQ(t.clipboard.writes()[1].html_fragment, "<div><b style=\"font-weight:bold\">x</b></div>");
    // Only the insert hides the window; copying leaves it where it is.
    EXPECT_EQ(t.desktop.hidden(), 1);
    EXPECT_EQ(t.keystroke.targets(), (std::vector<std::optional<WindowId>>{fake::kFakeTarget}));
    // Ends the first insert, so that the next one does not meet one still under way.
    t.keystroke.finish_pastes();

    // Filling the clipboard comes first. When it fails, the insert stops before hiding the window
    // or sending a keystroke, so both counts stay at 1.
    t.clipboard.set_error("busy");
    EXPECT_EQ(handle_command(t.app, "insert_html", {{"html", ""}, {"text", ""}}).error, "busy");
    EXPECT_EQ(t.desktop.hidden(), 1);
    EXPECT_EQ(t.keystroke.pastes(), 1);
}

} // namespace
} // namespace satzwerk
