/*
 * Runs the insert and copy commands, the tray paste and the remembering of the signed-in user
 * against fakes, and checks what reaches the clipboard, keystrokes, desktop and settings. Texts
 * carry fields between ⟦ and ⟧: some are filled at once, others need an answer, which a request
 * brings along under "values". The fake keystroke keeps a paste open until finish_pastes() is
 * called, so requests sent meanwhile take effect only after it.
 */
#include "core/commands/commands.h"
#include "core/fields/fields.h"
#include "core/paste/paste.h"
#include "core/platform/clock.h"
#include "core/store/config_json.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

using nlohmann::json;
using test::Event;
using test::TestApp;

const std::string today = format_date(local_now(), DateStyle::Short, 0);

json insert_args(std::string html, std::string text)
{
    return {{"html", std::move(html)}, {"text", std::move(text)}};
}

TEST(FieldsInsert, automatic_fields_are_filled_from_the_window_and_the_copy_buttons)
{
    TestApp t;
    remember_user(t.app, "Anna Schmidt", false, false);
    const json args = insert_args("<b>⟦Datum⟧</b> ⟦Mein Name⟧", "⟦Datum⟧ ⟦Mein Name⟧");
    ASSERT_TRUE(handle_command(t.app, "insert_html", args).ok);
    json copy = args;
    copy["plain"] = true;
    ASSERT_TRUE(handle_command(t.app, "copy_html", copy).ok);
    t.keystroke.finish_pastes(); // the copy waits for the insert's paste

    ASSERT_EQ(t.clipboard.writes().size(), 2u);
    EXPECT_EQ(t.clipboard.writes()[0].html_fragment,
              "<div><b style=\"font-weight:bold\">" + today + "</b> Anna Schmidt</div>");
    EXPECT_EQ(t.clipboard.writes()[0].text, today + " Anna Schmidt");
    EXPECT_EQ(t.clipboard.writes()[1].text, today + " Anna Schmidt");
    // A list with the single element 0, not an empty one: the insert reports its caret move even
    // without a ⟦Schreibmarke⟧, and the copy adds none.
    EXPECT_EQ(t.keystroke.caret_moves(), std::vector<std::size_t>{0});
}

TEST(FieldsInsert, asked_fields_come_back_to_the_page_before_anything_is_written)
{
    TestApp t;
    const json args =
        insert_args("<div>Nr. ⟦Eingabe: Kundennummer⟧ ⟦Auswahl: Anrede = Herr | Frau⟧⟦Schreibmarke⟧!</div>",
                    "Nr. ⟦Eingabe: Kundennummer⟧ ⟦Auswahl: Anrede = Herr | Frau⟧⟦Schreibmarke⟧!");
    const CommandResult asked = handle_command(t.app, "insert_html", args);
    ASSERT_TRUE(asked.ok);
    // ⟦Schreibmarke⟧ is not listed, since it needs no answer; a field without choices has an empty
    // array, not a missing member.
    EXPECT_EQ(asked.value.dump(), json({{"ask",
                                         {{{"kind", "Eingabe"}, {"label", "Kundennummer"}, {"options", json::array()}},
                                          {{"kind", "Auswahl"}, {"label", "Anrede"}, {"options", {"Herr", "Frau"}}}}}})
                                      .dump());
    // Until the answers are there the command must leave no trace: clipboard untouched, nothing
    // pasted, window not hidden.
    EXPECT_TRUE(t.clipboard.writes().empty());
    EXPECT_EQ(t.keystroke.pastes(), 0);
    EXPECT_EQ(t.desktop.hidden(), 0);

    json filled = args;
    filled["values"] = {{"Kundennummer", "K<1>"}, {"Anrede", "Frau"}};
    ASSERT_TRUE(handle_command(t.app, "insert_html", filled).ok);
    ASSERT_EQ(t.clipboard.writes().size(), 1u);
    // The value is escaped in the HTML but goes into the plain text as typed.
    EXPECT_EQ(t.clipboard.writes()[0].html_fragment, "<div><div>Nr. K&lt;1&gt; Frau!</div></div>");
    EXPECT_EQ(t.clipboard.writes()[0].text, "Nr. K<1> Frau!");
    EXPECT_EQ(t.keystroke.caret_moves(), std::vector<std::size_t>{1}) << "the caret goes back over the \"!\"";

    // 5 is a number, and "Anrede" is missing too; the wrong type wins and gives an error instead
    // of a further question.
    filled["values"] = {{"Kundennummer", 5}};
    EXPECT_EQ(handle_command(t.app, "insert_html", filled).error,
              "Befehl insert_html: das Argument \"values\" muss ein Objekt aus Texten sein.");
}

TEST(FieldsInsert, a_request_that_waits_behind_a_paste_is_filled_once)
{
    TestApp t;
    remember_user(t.app, "Anna", false, false);
    ASSERT_TRUE(handle_command(t.app, "insert_html", insert_args("", "erstes")).ok);
    // The answer itself looks like an automatic field: were a waiting request filled again when
    // its turn comes, it would turn into "Anna".
    const json values = {{"Kundennummer", "⟦Mein Name⟧"}};
    json copy = insert_args("", "Nr. ⟦Eingabe: Kundennummer⟧");
    copy["plain"] = true;
    copy["values"] = values;
    ASSERT_TRUE(handle_command(t.app, "copy_html", copy).ok);
    json insert = insert_args("", "⟦Eingabe: Kundennummer⟧⟦Schreibmarke⟧!");
    insert["values"] = values;
    ASSERT_TRUE(handle_command(t.app, "insert_html", insert).ok);
    EXPECT_EQ(t.clipboard.writes().size(), 1u) << "both wait for the first paste";

    // Releases the waiting requests in the order they came: the copy gives write 1, the insert
    // write 2.
    t.keystroke.finish_pastes();
    ASSERT_EQ(t.clipboard.writes().size(), 3u);
    EXPECT_EQ(t.clipboard.writes()[1].text, "Nr. ⟦Mein Name⟧") << "a typed value is not filled again";
    EXPECT_EQ(t.clipboard.writes()[2].text, "⟦Mein Name⟧!");
    // 0 comes from "erstes", 1 from the "!" behind the mark. The outer parentheses keep the macro
    // from splitting the list at its comma.
    EXPECT_EQ(t.keystroke.caret_moves(), (std::vector<std::size_t>{0, 1}));
}

TEST(FieldsInsert, the_tray_fills_automatic_fields_and_hands_asked_ones_to_the_window)
{
    TestApp t;
    remember_user(t.app, "Anna", false, false);
    t.state.library.folders = {
        test::folder("f", "F",
                     {test::snippet("auto", "Gruß", "<i>⟦Mein Name⟧</i>", "⟦Mein Name⟧"),
                      test::snippet("ask", "Rückruf", "<b>⟦Eingabe: Kundennummer⟧</b>", "⟦Eingabe: Kundennummer⟧")})};
    paste_stored_snippet(t.app, "auto");
    ASSERT_EQ(t.clipboard.writes().size(), 1u);
    EXPECT_EQ(t.clipboard.writes()[0].text, "Anna");
    // Ends the first paste, so that the missing write below is due to the open question and not to
    // waiting.
    t.keystroke.finish_pastes();

    paste_stored_snippet(t.app, "ask");
    EXPECT_EQ(t.clipboard.writes().size(), 1u);
    EXPECT_EQ(t.keystroke.pastes(), 1);
    EXPECT_EQ(t.desktop.shown(), 1);
    ASSERT_EQ(t.desktop.events().size(), 1u);
    EXPECT_EQ(t.desktop.events()[0].name, "fill-fields");
    // Parsed before comparing, so member order and spacing do not matter. The texts travel
    // unfilled, beside the fields still to be answered.
    EXPECT_EQ(json::parse(t.desktop.events()[0].payload),
              json({{"name", "Rückruf"},
                    {"html", "<b>⟦Eingabe: Kundennummer⟧</b>"},
                    {"text", "⟦Eingabe: Kundennummer⟧"},
                    {"fields", {{{"kind", "Eingabe"}, {"label", "Kundennummer"}, {"options", json::array()}}}}}));
}

TEST(FieldsInsert, what_the_server_said_of_the_user_is_kept_in_the_settings_and_forgotten_at_sign_out)
{
    // A row pairs what the server said with what the settings keep and what get_state shows. The
    // two can differ: an empty name is kept as none but shown as "".
    struct Case {
        const char* name;
        bool is_admin;
        bool must_change_password;
        std::optional<std::string> kept_name;
        const char* state_user; // get_state's member
    };
    const Case cases[] = {
        {"Anna Schmidt", false, false, "Anna Schmidt", R"("user":{"displayName":"Anna Schmidt","isAdmin":false})"},
        {"Chef", true, false, "Chef", R"("user":{"displayName":"Chef","isAdmin":true})"},
        // A password change pending: the next start waits for the server.
        {"Neu", true, true, "Neu", R"("user":null)"},
        {"", true, false, std::nullopt, R"("user":{"displayName":"","isAdmin":true})"},
    };
    for (const Case& c : cases) {
        TestApp t;
        t.sign_in("https://s", "tok");
        ASSERT_TRUE(
            handle_command(t.app, "remember_user",
                           {{"name", c.name}, {"isAdmin", c.is_admin}, {"mustChangePassword", c.must_change_password}})
                .ok);
        // Goes through the written text, so a member that is set but not written would be noticed.
        const std::optional<Config> read = read_config(write_config(t.state.config));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, t.state.config) << c.name;
        EXPECT_EQ(read->user_name, c.kept_name) << c.name;
        EXPECT_NE(get_state(t.app).joined().find(c.state_user), std::string::npos) << c.name;

        // No token means signed out; the unchanged server address must not keep the user.
        set_session(t.app, "https://s", std::nullopt);
        EXPECT_EQ(t.state.config.user_name, std::nullopt);
        EXPECT_FALSE(t.state.config.user_checked);
        const std::string written = write_config(t.state.config);
        // Searching for the key prefix also catches a member left behind with an empty or false
        // value.
        EXPECT_EQ(written.find("user_"), std::string::npos) << written;
        set_session(t.app, "https://s", "tok2");
        EXPECT_NE(get_state(t.app).joined().find(R"("user":null)"), std::string::npos) << c.name;
    }
}

} // namespace
} // namespace satzwerk
