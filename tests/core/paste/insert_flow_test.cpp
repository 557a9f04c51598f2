/*
 * Drives paste_snippet and copy_snippet against a TestApp whose clipboard, keystroke sender and
 * desktop are fakes that record what reaches them. An insert writes the clipboard and starts a
 * paste; while that paste runs, further inserts and copies are queued, because the pasted
 * application still has to read the clipboard. A test ends running pastes with finish_pastes() and
 * fires timers with run_delayed_tasks(), so each step of the queue can be checked without real
 * threads or waiting. Failures of an insert that runs at once come back in its result, those of a
 * queued one as an event to the page.
 */
#include "core/paste/paste.h"

#include "core/base/json_text.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

using test::Event;
using test::TestApp;

// Returns the plain texts in the order they were written. The HTML part is left out, and a write
// the clipboard refused does not appear, so a gap in the numbers shows a failed insert.
std::vector<std::string> written_texts(const TestApp& t)
{
    std::vector<std::string> texts;
    for (const fake::ClipboardWrite& write : t.clipboard.writes())
        texts.push_back(write.text);
    return texts;
}

TEST(InsertFlow, an_insert_during_a_paste_waits_until_its_keystroke_has_gone_out)
{
    TestApp t;
    EXPECT_TRUE(paste_snippet(t.app, "<b>1</b>", "1", true, false).ok());
    EXPECT_TRUE(paste_snippet(t.app, "<b>2</b>", "2", true, false).ok());
    // The fourth argument is false here alone, which is why three inserts hide the window only
    // twice. All three return ok although two are merely queued: ok does not mean already written.
    EXPECT_TRUE(paste_snippet(t.app, "", "3", false, false).ok());
    EXPECT_EQ(written_texts(t), std::vector<std::string>{"1"}) << "the first paste would fetch a later snippet";
    EXPECT_EQ(t.keystroke.pastes(), 1);

    // Ending paste 1 starts paste 2 within the same call, yet the call ends just the one that was
    // running. So each round returns 1, and the last returns 0.
    EXPECT_EQ(t.keystroke.finish_pastes(), 1);
    EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(t.keystroke.pastes(), 2);
    EXPECT_EQ(t.keystroke.finish_pastes(), 1);
    EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(t.keystroke.finish_pastes(), 1);
    EXPECT_EQ(t.keystroke.finish_pastes(), 0);
    EXPECT_EQ(t.desktop.hidden(), 2) << "the tray insert hides nothing";

    EXPECT_TRUE(paste_snippet(t.app, "", "4", false, false).ok());
    EXPECT_EQ(t.clipboard.writes().size(), 4u) << "once all pastes are done an insert runs at once";
}

TEST(InsertFlow, pastes_into_the_remembered_window_or_without_one_into_whatever_has_the_focus)
{
    TestApp t;
    ASSERT_TRUE(paste_snippet(t.app, "", "1", false, false).ok());
    // Ends paste 1 so that the second insert runs directly and meets the cleared target instead of
    // waiting in the queue.
    t.keystroke.finish_pastes();
    t.watcher.set_target(std::nullopt);
    ASSERT_TRUE(paste_snippet(t.app, "", "2", false, false).ok());
    EXPECT_EQ(t.keystroke.targets(), (std::vector<std::optional<WindowId>>{fake::kFakeTarget, std::nullopt}));
}

TEST(InsertFlow, a_waiting_insert_that_fails_is_reported_and_the_next_one_still_runs)
{
    TestApp t;
    ASSERT_TRUE(paste_snippet(t.app, "", "1", true, false).ok());
    ASSERT_TRUE(paste_snippet(t.app, "", "2", true, false).ok());
    ASSERT_TRUE(paste_snippet(t.app, "", "3", true, false).ok());

    // The clipboard starts failing while 2 and 3 are waiting. One finish_pastes() then works
    // through both: each fails at its write, is reported and makes way for the next, so no further
    // paste starts and the count stays at 1.
    t.clipboard.set_error("busy");
    t.keystroke.finish_pastes();
    // The payload is JSON, hence the quotes inside the string.
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"paste-error", "\"busy\""}, {"paste-error", "\"busy\""}}));
    EXPECT_EQ(t.desktop.shown(), 2);
    EXPECT_EQ(t.keystroke.pastes(), 1);

    t.clipboard.set_error("");
    // Runs at once, which shows that the failed inserts no longer occupy the queue.
    EXPECT_TRUE(paste_snippet(t.app, "", "4", true, false).ok());
    EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "4"}));
}

TEST(InsertFlow, a_paste_thread_that_cannot_start_is_reported_and_drops_nothing)
{
    TestApp t;
    t.keystroke.set_thread_fails(true);
    // Nothing was under way, so the caller gets the error directly. No event is sent for it: the
    // list checked at the end holds just the two from the queue.
    EXPECT_EQ(paste_snippet(t.app, "", "1", true, false).error(), "Das Einfügen konnte nicht gestartet werden.");
    t.keystroke.set_thread_fails(false);
    EXPECT_TRUE(paste_snippet(t.app, "", "2", true, false).ok());
    // The clipboard is written before the thread starts, so "1" is there despite the error and can
    // still be pasted by hand.
    EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(t.keystroke.pastes(), 1);

    // Waiting behind a paste: each one whose thread fails is reported.
    ASSERT_TRUE(paste_snippet(t.app, "", "3", true, false).ok());
    ASSERT_TRUE(paste_snippet(t.app, "", "4", true, false).ok());
    // Paste 2 is running and 3 and 4 are waiting. Both still reach the clipboard, and the failure
    // of 3 must not keep 4 from its turn.
    t.keystroke.set_thread_fails(true);
    t.keystroke.finish_pastes();
    const Event failed{"paste-error", "\"Das Einfügen konnte nicht gestartet werden.\""};
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{failed, failed}));
    EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(InsertFlow, a_paste_that_cannot_reach_its_window_leaves_the_snippet_and_the_page_says_why)
{
    struct Case {
        PasteResult result;
        const char* notice;
    };
    const Case cases[] = {
        {PasteResult::not_activated, not_activated_notice},
        {PasteResult::target_elevated, elevated_target_notice},
        {PasteResult::no_paste_key, no_paste_key_notice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        TestApp t;
        ASSERT_TRUE(paste_snippet(t.app, "", "1", true, false).ok());
        ASSERT_TRUE(paste_snippet(t.app, "", "2", false, false).ok());
        EXPECT_EQ(t.desktop.hidden(), 1);
        t.keystroke.finish_pastes(c.result);
        // A hint, not an error: the snippet is on the clipboard and only the keystroke is missing.
        EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"paste-hint", dump_compact(c.notice)}}));
        EXPECT_EQ(t.desktop.shown(), 1) << "the window comes up to show the notice";
        EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "2"})) << "the next insert still runs";
    }
}

TEST(InsertFlow, a_paste_that_never_ends_is_given_up_and_frees_the_queue)
{
    TestApp t;
    ASSERT_TRUE(paste_snippet(t.app, "", "1", true, false).ok());
    ASSERT_TRUE(paste_snippet(t.app, "", "2", true, false).ok());
    // One bound for two inserts: the time limit is set when a paste starts, not when an insert is
    // queued.
    EXPECT_EQ(t.desktop.delays(), std::vector<std::chrono::milliseconds>{paste_bound});

    EXPECT_EQ(t.desktop.run_delayed_tasks(), 1);
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"paste-error", dump_compact(paste_timeout_error)}}));
    EXPECT_TRUE(t.keystroke.given_up(0)) << "the stuck thread could still type into the next insert";
    EXPECT_FALSE(t.keystroke.given_up(1));
    EXPECT_EQ(written_texts(t), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(t.keystroke.pastes(), 2);

    // The stuck paste reports back late, the second one in time: neither
    // frees the queue twice nor reports twice.
    EXPECT_EQ(t.keystroke.finish_pastes(), 2);
    // The fake still held both threads, so two end here, but the given-up one adds no event.
    EXPECT_EQ(t.desktop.events().size(), 1u);
    // In order: giving up paste 1 adds a settle time, starting paste 2 its bound, ending paste 2
    // another settle time. The late report of paste 1 adds nothing, otherwise there would be a
    // fourth entry.
    EXPECT_EQ(t.desktop.delays(),
              (std::vector<std::chrono::milliseconds>{own_keys_settle, paste_bound, own_keys_settle}))
        << "the second paste's bound, and after each ended paste the moment its keys may still be reported";
    // Among the three is the bound of paste 2, which must find its paste already ended and stay
    // silent.
    EXPECT_EQ(t.desktop.run_delayed_tasks(), 3);
    EXPECT_EQ(t.desktop.events().size(), 1u) << "a paste that ended is not given up afterwards";
    ASSERT_TRUE(paste_snippet(t.app, "", "3", true, false).ok());
    EXPECT_EQ(t.keystroke.pastes(), 3);
}

TEST(InsertFlow, a_copy_waits_its_turn_behind_a_paste)
{
    TestApp t;
    ASSERT_TRUE(paste_snippet(t.app, "<b>1</b>", "1", true, false).ok());
    EXPECT_TRUE(copy_snippet(t.app, "<b>kopiert</b>", "kopiert", true).ok());
    EXPECT_EQ(written_texts(t), std::vector<std::string>{"1"}) << "the copy would replace the snippet being pasted";

    t.keystroke.finish_pastes();
    ASSERT_EQ(written_texts(t), (std::vector<std::string>{"1", "kopiert"}));
    EXPECT_EQ(t.clipboard.writes()[1].html_fragment, std::nullopt) << "plain text alone";
    EXPECT_EQ(t.keystroke.pastes(), 1) << "a copy types nothing";

    // Set only after the queue is empty, so the error belongs to a copy that runs directly and
    // returns in its result.
    t.clipboard.set_error("busy");
    EXPECT_EQ(copy_snippet(t.app, "", "x", false).error(), "busy") << "with nothing under way the copy answers itself";
}

TEST(InsertFlow, without_keystrokes_the_snippet_waits_on_the_clipboard_and_the_page_is_told_once)
{
    TestApp t;
    t.keystroke.set_available(false);

    EXPECT_TRUE(paste_snippet(t.app, "<b>1</b>", "1", true, false).ok());
    ASSERT_EQ(t.clipboard.writes().size(), 1u);
    // The fragment is not passed on as given: it gets a div around it, and the b element carries
    // its weight as an inline style.
    EXPECT_EQ(t.clipboard.writes()[0].html_fragment, "<div><b style=\"font-weight:bold\">1</b></div>");
    EXPECT_EQ(t.desktop.events(),
              (std::vector<Event>{{"paste-hint", "\"Der Baustein liegt in der Zwischenablage. Mit Strg+V fügst du "
                                                 "ihn ein.\""}}));
    EXPECT_EQ(t.desktop.shown(), 1) << "the window shows the notice";
    EXPECT_EQ(t.desktop.hidden(), 0);

    EXPECT_TRUE(paste_snippet(t.app, "", "2", true, false).ok());
    // Inserts 2 and 3 both pass true as the fourth argument, yet together they hide the window
    // once; they differ only in the last argument.
    EXPECT_TRUE(paste_snippet(t.app, "", "3", true, true).ok());
    EXPECT_TRUE(paste_snippet(t.app, "", "4", false, false).ok());
    EXPECT_EQ(t.clipboard.writes().size(), 4u) << "nothing waits for a keystroke that is never sent";
    EXPECT_EQ(t.desktop.events().size(), 1u);
    EXPECT_EQ(t.desktop.hidden(), 1) << "later inserts from the window clear the way to the application";
    EXPECT_EQ(t.keystroke.pastes(), 0);
}

} // namespace
} // namespace satzwerk
