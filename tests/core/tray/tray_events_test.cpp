/*
 * Sends menu entry ids through handle_menu_event and checks what they leave behind in a
 * test::TestApp: the shared state, the stored config and the calls recorded by the fake desktop,
 * clipboard, keystroke and autostart. Rebuilt menus are read back as text through last_menu. The
 * final test calls refresh_tray_menu directly and holds back the main thread's tasks, to show that
 * a menu is built at the request but shown later, and that an outdated one is dropped.
 */
#include "core/app/menu_events.h"
#include "core/state/app.h"
#include "core/state/tray_refresh.h"
#include "core/store/files.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

#include <thread>

namespace satzwerk
{
namespace
{

using test::Event;

bool pinned(test::TestApp& t)
{
    std::lock_guard lock(t.state.settings_lock);
    return t.state.config.pinned;
}

// EXPECT records a failure but goes on, so the second check is still needed: back() on an empty
// list is undefined behaviour.
std::string last_menu(test::TestApp& t)
{
    EXPECT_FALSE(t.desktop.tray_menus().empty());
    return t.desktop.tray_menus().empty() ? std::string() : test::menu_listing(t.desktop.tray_menus().back());
}

TEST(TrayMenuEvents, OpenShowsTheWindow)
{
    test::TestApp t;
    handle_menu_event(t.app, "open");
    EXPECT_EQ(t.desktop.shown(), 1);
}

TEST(TrayMenuEvents, PinTogglesStoresShowsAnnouncesAndRebuilds)
{
    test::TestApp t;

    handle_menu_event(t.app, "pin");
    EXPECT_TRUE(pinned(t));
    EXPECT_EQ(t.desktop.always_on_top(), true);
    EXPECT_EQ(t.desktop.shown(), 1);
    // Read back from the data folder, so a change made in memory alone would not pass.
    EXPECT_EQ(load_config(t.data_folder())->pinned, true);
    EXPECT_NE(last_menu(t).find("[x] Fenster oben anpinnen  #pin"), std::string::npos);

    handle_menu_event(t.app, "pin");
    EXPECT_FALSE(pinned(t));
    EXPECT_EQ(t.desktop.always_on_top(), false);
    EXPECT_EQ(t.desktop.shown(), 1); // unpinning leaves the window as it is
    EXPECT_EQ(load_config(t.data_folder())->pinned, false);
    EXPECT_NE(last_menu(t).find("[ ] Fenster oben anpinnen  #pin"), std::string::npos);
    // Both switches are announced, in order, with the new value as JSON text.
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"pinned", "true"}, {"pinned", "false"}}));
}

TEST(TrayMenuEvents, RefreshWakesTheSyncLoop)
{
    test::TestApp t;
    handle_menu_event(t.app, "refresh");
    EXPECT_TRUE(t.state.sync_wakeup.take());
}

TEST(TrayMenuEvents, AutostartFlipsTheFacilityAndRebuilds)
{
    test::TestApp t;
    handle_menu_event(t.app, "autostart");
    EXPECT_TRUE(t.autostart.on());
    EXPECT_NE(last_menu(t).find("[x] Beim Anmelden starten"), std::string::npos);

    handle_menu_event(t.app, "autostart");
    EXPECT_FALSE(t.autostart.on());
    EXPECT_NE(last_menu(t).find("[ ] Beim Anmelden starten"), std::string::npos);
}

// A facility that cannot be asked counts as off, so the toggle tries to switch it on, exactly
// once. The rebuilt menu cannot ask it either and therefore shows the empty box.
TEST(TrayMenuEvents, AutostartThatCannotBeAskedIsSwitchedOnAndShownOff)
{
    test::TestApp t;
    t.autostart.set_broken(true);

    handle_menu_event(t.app, "autostart");

    EXPECT_EQ(t.autostart.switches(), 1);
    EXPECT_NE(last_menu(t).find("[ ] Beim Anmelden starten"), std::string::npos);
}

TEST(TrayMenuEvents, QuitEndsWithCodeZero)
{
    test::TestApp t;
    handle_menu_event(t.app, "quit");
    EXPECT_EQ(t.desktop.quit_code(), 0);
}

TEST(TrayMenuEvents, SnippetIsInsertedWithoutHidingTheWindow)
{
    test::TestApp t;
    {
        std::lock_guard lock(t.state.library_lock);
        // The id itself contains a colon, so the handler has to cut off the leading "snip:" and
        // keep all the rest; splitting at the last colon would look for "b".
        t.state.library.folders = {test::folder("f", "F", {test::snippet("a:b", "N", "<b>Hi</b>", "Hi")})};
    }

    handle_menu_event(t.app, "snip:a:b");

    // ASSERT, because the next line reads the first write and must not run without one.
    ASSERT_EQ(t.clipboard.writes().size(), 1u);
    EXPECT_EQ(t.clipboard.writes()[0].text, "Hi");
    EXPECT_EQ(t.keystroke.pastes(), 1);
    EXPECT_EQ(t.desktop.hidden(), 0);
}

TEST(TrayMenuEvents, FailedInsertReportsPasteErrorAndShowsTheWindow)
{
    test::TestApp t;
    {
        std::lock_guard lock(t.state.library_lock);
        t.state.library.folders = {test::folder("f", "F", {test::snippet("s", "N", "", "Hi")})};
    }
    t.clipboard.set_error("Clipboard busy");

    handle_menu_event(t.app, "snip:s");

    // The clipboard's message arrives as a JSON string, hence the inner quotes. No paste key may
    // follow a failed write, as it would insert whatever the clipboard held before.
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"paste-error", "\"Clipboard busy\""}}));
    EXPECT_EQ(t.desktop.shown(), 1);
    EXPECT_EQ(t.keystroke.pastes(), 0);
}

TEST(TrayMenuEvents, AnythingElseDoesNothing)
{
    test::TestApp t;
    {
        std::lock_guard lock(t.state.library_lock);
        t.state.library.folders = {test::folder("f", "F", {test::snippet("s", "N", "", "Hi")})};
    }
    // Near misses of real ids: wrong case, a prefix without its colon, an unknown snippet, a
    // trailing space. The checks below cover each kind of effect the other tests look for, from
    // window and menu to sync and quitting.
    for (const char* id : {"", "Open", "snip", "snip:unknown", "pin ", "sync_now"}) {
        SCOPED_TRACE(id);
        handle_menu_event(t.app, id);
    }
    EXPECT_TRUE(t.desktop.events().empty());
    EXPECT_EQ(t.desktop.shown(), 0);
    EXPECT_TRUE(t.desktop.tray_menus().empty());
    EXPECT_TRUE(t.clipboard.writes().empty());
    EXPECT_FALSE(t.state.sync_wakeup.take());
    EXPECT_FALSE(t.desktop.quit_code());
}

TEST(RefreshTrayMenu, IsBuiltFromTheStateWhenAskedAndShownOnTheMainThreadInOrder)
{
    // With true, tasks for the main thread wait until run_main_tasks is called. The tests above
    // use the default and see their menus without that call.
    test::TestApp t(true);
    t.sign_in("https://x.example", "tok");

    refresh_tray_menu(t.app); // built from the state as it is now
    {
        // The library changes after the first request but before any task runs. A menu built only
        // when shown would therefore list "Neu" in both rebuilds, and the check of the first menu
        // would fail.
        std::lock_guard lock(t.state.library_lock);
        Snippet abbreviated = test::snippet("s", "Gru\xc3\x9f", "<b>lang</b>", "lang");
        abbreviated.abbreviation = ";mfg"; // shown beside the name, unlike the texts
        t.state.library.folders = {test::folder("f", "Neu", {abbreviated}), test::folder("g", "Leer")};
    }
    {
        std::lock_guard lock(t.state.status_lock);
        t.state.status = "offline";
    }
    t.autostart.set(true);
    refresh_tray_menu(t.app);
    EXPECT_EQ(t.desktop.tray_rebuilds(), 0) << "the menu is shown on the main thread only";
    EXPECT_EQ(t.desktop.run_main_tasks(), 2);

    ASSERT_EQ(t.desktop.tray_rebuilds(), 2);
    EXPECT_EQ(test::menu_listing(t.desktop.tray_menus().front()).rfind("Noch keine Bausteine freigegeben", 0), 0u)
        << "the first menu shows the state at its request";
    EXPECT_EQ(last_menu(t), "> Neu\n"
                            "  Gru\xc3\x9f\t;mfg  #snip:s\n"
                            "> Leer\n"
                            "  (leer) (disabled)\n"
                            "\xe2\x9a\xa0 Keine Verbindung zum Server (disabled)\n"
                            "---\n"
                            "Fenster \xc3\xb6"
                            "ffnen  #open\n"
                            "[ ] Fenster oben anpinnen  #pin\n"
                            "Aktualisieren  #refresh\n"
                            "---\n"
                            "[x] Beim Anmelden starten  #autostart\n"
                            "Beenden  #quit\n");

    // A menu begun earlier that reaches the main thread after a newer one
    // (built on another thread, slower) is dropped.
    std::thread slow([&t] { refresh_tray_menu(t.app); });
    // Joining at once makes the order certain: the third menu is built and its task queued before
    // the counter is read.
    slow.join();
    const std::uint64_t older = t.state.tray_menus_built;
    // Pretends that the menu numbered one higher is already on screen. The waiting task still
    // runs, so run_main_tasks returns 1, but it finds its own number outdated and the rebuild
    // count stays at 2.
    t.state.tray_menu_shown = older + 1; // a newer one was shown meanwhile
    EXPECT_EQ(t.desktop.run_main_tasks(), 1);
    EXPECT_EQ(t.desktop.tray_rebuilds(), 2);
}

} // namespace
} // namespace satzwerk
