#include "core/app/startup.h"
#include "core/commands/channel.h"
#include "core/paste/paste.h"
#include "core/store/files.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace satzwerk
{
namespace
{

using nlohmann::json;
using test::Event;
using test::file_bytes;
using test::put_file;
using test::TestApp;

// Goes through the text form of the channel, so parsing of the arguments and the form of the
// answer are tested as well.
json command(TestApp& t, const char* name, const char* args = "{}")
{
    return json::parse(handle_command_json(t.app, name, args));
}

// Builds the whole expected answer. The default is part of it even when another combination or
// none is set.
json hotkey_state(const char* text, bool active, const char* reason = "")
{
    return {{"ok", true},
            {"value", {{"hotkey", text}, {"default", "Ctrl+Alt+Space"}, {"active", active}, {"reason", reason}}}};
}

void write_config_with(TestApp& t, const char* hotkey_member)
{
    // The member is pasted in as raw text before the closing brace, so it must bring its own
    // leading comma. An empty string leaves the hotkey out altogether, which is not the same as
    // storing an empty one.
    put_file(t.data_folder() / "config.json",
             std::string(R"({"server":"s","token":"t","autostart_initialized":true)") + hotkey_member + "}");
}

TEST(Hotkey, start_up_takes_the_default_or_the_stored_combination)
{
    TestApp plain;
    ASSERT_TRUE(run_startup(plain.app).ok());
    EXPECT_EQ(plain.shortcut.assigned(), "Ctrl+Alt+Space");
    EXPECT_EQ(command(plain, "get_hotkey"), hotkey_state("Ctrl+Alt+Space", true));

    TestApp chosen;
    write_config_with(chosen, R"(,"hotkey":"Super+F2")");
    ASSERT_TRUE(run_startup(chosen.app).ok());
    EXPECT_EQ(chosen.shortcut.assigned(), "Super+F2");

    TestApp off;
    // A stored empty string means switched off and must not fall back to the default, as a missing
    // member does.
    write_config_with(off, R"(,"hotkey":"")");
    ASSERT_TRUE(run_startup(off.app).ok());
    EXPECT_EQ(off.shortcut.assigned(), std::nullopt);
    EXPECT_EQ(command(off, "get_hotkey"), hotkey_state("", false));
}

TEST(Hotkey, a_combination_that_cannot_be_had_costs_only_the_picker)
{
    TestApp taken;
    // Has to come before run_startup(), which is where the combination is requested.
    taken.shortcut.take_elsewhere("Ctrl+Alt+Space");
    ASSERT_TRUE(run_startup(taken.app).ok());
    // The tray menu exists, so the refused shortcut did not stop the rest of the start.
    EXPECT_EQ(taken.desktop.tray_menus().size(), 1u);
    EXPECT_EQ(command(taken, "get_hotkey"),
              hotkey_state("Ctrl+Alt+Space", false, "Ein anderes Programm verwendet dieses Tastenkürzel bereits."));

    TestApp malformed;
    write_config_with(malformed, R"(,"hotkey":"Ctrl+Nix")");
    ASSERT_TRUE(run_startup(malformed.app).ok());
    EXPECT_EQ(malformed.shortcut.assigned(), std::nullopt);
    const json state = command(malformed, "get_hotkey");
    EXPECT_EQ(state["value"]["active"], false);
    // Only the opening sentence is compared; whatever explanation follows it is left open.
    EXPECT_TRUE(state["value"]["reason"].get<std::string>().starts_with("„Ctrl+Nix“ ist kein gültiges Tastenkürzel."))
        << state;
}

TEST(Hotkey, set_hotkey_stores_a_changed_combination_and_forgets_the_default)
{
    TestApp t;
    write_config_with(t, "");
    ASSERT_TRUE(run_startup(t.app).ok());

    // Blanks, letter case and the order of the modifiers are normalised: " shift+ctrl+b " is
    // answered, registered and stored as "Ctrl+Shift+B".
    EXPECT_EQ(command(t, "set_hotkey", R"({"hotkey":" shift+ctrl+b "})"), hotkey_state("Ctrl+Shift+B", true));
    EXPECT_EQ(t.shortcut.assigned(), "Ctrl+Shift+B");
    EXPECT_EQ(load_config(t.data_folder())->hotkey, "Ctrl+Shift+B");

    EXPECT_EQ(command(t, "set_hotkey", R"({"hotkey":""})"), hotkey_state("", false));
    EXPECT_EQ(t.shortcut.assigned(), std::nullopt);
    EXPECT_EQ(load_config(t.data_folder())->hotkey, "");

    EXPECT_EQ(command(t, "set_hotkey", R"({"hotkey":"Ctrl+Alt+Space"})"), hotkey_state("Ctrl+Alt+Space", true));
    // Choosing the default removes the member instead of storing its text, so the file looks like
    // one in which no choice was ever made.
    EXPECT_EQ(load_config(t.data_folder())->hotkey, std::nullopt);
    EXPECT_EQ(
        file_bytes(t.data_folder() / "config.json"),
        "{\n  \"server\": \"s\",\n  \"token\": \"t\",\n  \"pinned\": false,\n  \"autostart_initialized\": true\n}");
}

TEST(Hotkey, a_refused_combination_leaves_the_one_before)
{
    TestApp t;
    t.shortcut.take_elsewhere("Ctrl+Alt+K");
    ASSERT_TRUE(run_startup(t.app).ok());
    // Read after the start, because a first run writes config.json itself.
    const std::string before = file_bytes(t.data_folder() / "config.json");

    // Three refusals follow: a combination in use elsewhere, one that is not valid, and an
    // argument of the wrong type. The state is checked once after all of them, so none may have
    // disturbed the registration or the file.
    EXPECT_EQ(command(t, "set_hotkey", R"({"hotkey":"Ctrl+Alt+K"})"),
              json({{"ok", false}, {"error", "Ein anderes Programm verwendet dieses Tastenkürzel bereits."}}));
    const json malformed = command(t, "set_hotkey", R"({"hotkey":"Shift+A"})");
    EXPECT_EQ(malformed["ok"], false);
    EXPECT_TRUE(malformed["error"].get<std::string>().starts_with("„Shift+A“ ist kein gültiges Tastenkürzel."))
        << malformed;
    EXPECT_EQ(command(t, "set_hotkey", R"({"hotkey":5})"),
              json({{"ok", false}, {"error", "Befehl set_hotkey: das Argument \"hotkey\" muss Text sein."}}));

    EXPECT_EQ(t.shortcut.assigned(), "Ctrl+Alt+Space");
    EXPECT_EQ(command(t, "get_hotkey"), hotkey_state("Ctrl+Alt+Space", true));
    EXPECT_EQ(file_bytes(t.data_folder() / "config.json"), before);
}

TEST(Hotkey, pressing_brings_up_the_picker_or_hides_the_focused_window)
{
    TestApp t;
    t.sign_in("s", "t");
    ASSERT_TRUE(run_startup(t.app).ok());
    t.desktop.clear();

    ASSERT_TRUE(t.shortcut.press());
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"picker", "null"}}));
    EXPECT_EQ(t.desktop.shown(), 1);
    EXPECT_EQ(t.desktop.hidden(), 0);
    EXPECT_TRUE(t.shortcut.holding()) << "keys typed until the search has the focus wait";
    EXPECT_EQ(command(t, "picker_ready"), json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(t.shortcut.releases(), (std::vector<HeldKeys>{HeldKeys::to_focus}));

    t.desktop.active = true;
    t.desktop.clear();
    ASSERT_TRUE(t.shortcut.press());
    EXPECT_TRUE(t.desktop.events().empty());
    EXPECT_EQ(t.desktop.shown(), 0);
    EXPECT_EQ(t.desktop.hidden(), 1);
    EXPECT_EQ(t.shortcut.releases(), (std::vector<HeldKeys>{HeldKeys::to_focus, HeldKeys::hand_back}))
        << "the keys go where the user goes back to";
}

TEST(Hotkey, pressing_while_an_insert_is_under_way_brings_up_the_picker_once_it_is_done)
{
    TestApp t;
    t.sign_in("s", "t");
    ASSERT_TRUE(run_startup(t.app).ok());
    ASSERT_TRUE(paste_snippet(t.app, "", "x", true, false).ok());
    t.desktop.clear();
    EXPECT_FALSE(t.shortcut.holds_after_press()) << "the paste combination would be caught";

    ASSERT_TRUE(t.shortcut.press());
    EXPECT_TRUE(t.desktop.events().empty()) << "the window would take the keystroke meant for the target";
    EXPECT_EQ(t.desktop.shown(), 0);
    EXPECT_FALSE(t.shortcut.holding());

    ASSERT_TRUE(t.shortcut.press());
    t.keystroke.finish_pastes();
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"picker", "null"}})) << "two presses, one picker";
    EXPECT_EQ(t.desktop.shown(), 1);
    EXPECT_TRUE(t.shortcut.holds_after_press());
}

} // namespace
} // namespace satzwerk
