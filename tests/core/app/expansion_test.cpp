#include "core/app/picker.h"
#include "core/app/startup.h"
#include "core/base/json_text.h"
#include "core/commands/commands.h"
#include "core/paste/expand.h"
#include "core/paste/paste.h"
#include "tests/core/support/fakes.h"

#include <gtest/gtest.h>

namespace satzwerk
{
namespace
{

using nlohmann::json;
using test::Event;
using test::file_bytes;
using test::put_file;
using test::TestApp;

constexpr WindowId mail = 0x51;
constexpr const char* closing_html = "<div>Mit freundlichen Grüßen</div><div>Anna</div>";
constexpr const char* closing_text = "Mit freundlichen Grüßen\nAnna";

Snippet with_abbreviation(Snippet snippet, std::string abbreviation)
{
    snippet.abbreviation = std::move(abbreviation);
    return snippet;
}

// Signed in, started, with a library that has ";mfg" and a snippet with fields.
struct Expanding : TestApp {
    explicit Expanding(bool signed_in = true)
    {
        if (signed_in)
            put_file(data_folder() / "config.json",
                     R"({"server":"https://s.test","token":"t","pinned":false,"autostart_initialized":true})");
        EXPECT_TRUE(run_startup(app).ok());
        state.library.folders = {test::folder(
            "f", "Briefe",
            {with_abbreviation(test::snippet("s1", "Gruß", closing_html, closing_text), ";mfg"),
             with_abbreviation(test::snippet("s2", "Kunde", "<b>Nr. ⟦Eingabe: Nummer⟧</b>", "Nr. ⟦Eingabe: Nummer⟧"),
                               ";nr"),
             with_abbreviation(
                 test::snippet("s3", "Anrede", "Sehr geehrte ⟦Schreibmarke⟧!", "Sehr geehrte ⟦Schreibmarke⟧!"),
                 ";sg")})};
        desktop.clear();
    }
    std::vector<std::string> clipboard_texts() const
    {
        std::vector<std::string> texts;
        for (const fake::ClipboardWrite& write : clipboard.writes())
            texts.push_back(write.text);
        return texts;
    }
};

TEST(Expansion, an_abbreviation_typed_elsewhere_becomes_its_snippet_in_that_window)
{
    Expanding t;
    t.watcher.set_target(0x99); // the last foreground window is not where the user typed
    ASSERT_TRUE(t.typing.watching());
    ASSERT_TRUE(t.typing.type_text(mail, "Hallo ;mfg "));

    ASSERT_EQ(t.clipboard.writes().size(), 1u);
    EXPECT_EQ(t.clipboard.writes()[0].text, closing_text);
    EXPECT_EQ(t.clipboard.writes()[0].html_fragment, std::string("<div>") + closing_html + "</div>");
    EXPECT_EQ(t.keystroke.targets(), std::vector<std::optional<WindowId>>{mail});
    const PasteKeys replacing{.caret_back = 0, .erase_before = 5, .word_end = WordEndKey::space};
    EXPECT_EQ(t.keystroke.keys(), std::vector<PasteKeys>{replacing});
    EXPECT_EQ(t.desktop.hidden(), 0);
    EXPECT_EQ(t.desktop.shown(), 0) << "the window stays as it was";

    // Our own keys (Backspace, Ctrl+V, the space) come back through the
    // observer while the paste runs and a moment after: never matched.
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    t.keystroke.finish_pastes();
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    EXPECT_EQ(t.keystroke.pastes(), 1);
    t.desktop.run_delayed_tasks();
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg,"));
    ASSERT_EQ(t.keystroke.pastes(), 2);
    EXPECT_EQ(t.clipboard_texts().back(), std::string(closing_text) + ",") << "punctuation goes in with the text";
    EXPECT_EQ(t.clipboard.writes().back().html_fragment,
              "<div><div>Mit freundlichen Grüßen</div><div>Anna,</div></div>");
    EXPECT_EQ(t.keystroke.keys().back(), (PasteKeys{.caret_back = 0, .erase_before = 5}));
}

TEST(Expansion, the_caret_goes_back_into_the_snippet_over_the_word_end_too)
{
    Expanding t;
    ASSERT_TRUE(t.typing.type_text(mail, ";sg "));
    const PasteKeys with_space{.caret_back = 2, .erase_before = 4, .word_end = WordEndKey::space};
    EXPECT_EQ(t.keystroke.keys(), std::vector<PasteKeys>{with_space}) << "over the space and the \"!\"";
    t.keystroke.finish_pastes();
    t.desktop.run_delayed_tasks();

    ASSERT_TRUE(t.typing.type_text(mail, ";sg."));
    EXPECT_EQ(t.clipboard_texts().back(), "Sehr geehrte !.");
    EXPECT_EQ(t.keystroke.keys().back(), (PasteKeys{.caret_back = 2, .erase_before = 4}));
}

TEST(Expansion, nothing_happens_when_switched_off_signed_out_or_in_our_own_window)
{
    Expanding t;
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg ", true));
    EXPECT_EQ(t.keystroke.pastes(), 0) << "typing in our own window never expands";

    ASSERT_TRUE(handle_command(t.app, "set_expansion", {{"on", false}}).ok);
    EXPECT_FALSE(t.typing.watching()) << "switched off, the keyboard is not watched at all";
    EXPECT_NE(file_bytes(t.data_folder() / "config.json").find("\"expand_abbreviations\": false"), std::string::npos);
    const CommandResult on = handle_command(t.app, "set_expansion", {{"on", true}});
    EXPECT_EQ(on.value.dump(), R"({"on":true,"active":true,"reason":""})");
    EXPECT_EQ(file_bytes(t.data_folder() / "config.json").find("expand_abbreviations"), std::string::npos)
        << "the default is not written";

    set_session(t.app, "https://s.test", std::nullopt);
    EXPECT_FALSE(t.typing.watching()) << "signed out";
    set_session(t.app, "https://s.test", "t2");
    EXPECT_TRUE(t.typing.watching());
    EXPECT_EQ(t.keystroke.pastes(), 0);
}

// After the picker's combination the keys go to its search (held until it
// has the focus), while the observer still names the window the user was in.
TEST(Expansion, keys_typed_for_the_pickers_search_never_expand_in_the_window_before)
{
    Expanding t;
    ASSERT_TRUE(t.typing.type_text(mail, "Hallo ;m"));
    open_picker(t.app);
    ASSERT_TRUE(t.typing.type_text(mail, "fg "));
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    EXPECT_EQ(t.keystroke.pastes(), 0);

    // Once our window has the keys, and after it, abbreviations work again.
    ASSERT_TRUE(t.typing.type_text(0x77, "x", true));
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    EXPECT_EQ(t.keystroke.pastes(), 1);

    // A window that never came up ends the pause after the hold's bound.
    t.keystroke.finish_pastes();
    t.desktop.run_delayed_tasks();
    open_picker(t.app);
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    EXPECT_EQ(t.keystroke.pastes(), 1);
    t.desktop.run_delayed_tasks();
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    EXPECT_EQ(t.keystroke.pastes(), 2);
}

TEST(Expansion, where_the_keyboard_cannot_be_watched_the_page_hears_why)
{
    TestApp t;
    t.typing.set_unavailable("Unter Wayland kann Satzwerk nicht mitlesen.");
    put_file(t.data_folder() / "config.json",
             R"({"server":"https://s.test","token":"t","pinned":false,"autostart_initialized":true})");
    ASSERT_TRUE(run_startup(t.app).ok());
    EXPECT_EQ(handle_command(t.app, "get_expansion", json()).value.dump(),
              R"({"on":true,"active":false,"reason":"Unter Wayland kann Satzwerk nicht mitlesen."})");
    EXPECT_NE(get_state(t.app).joined().find(R"("expansion":{"on":true,"active":false,"reason":"Unter Wayland)"),
              std::string::npos);
    EXPECT_EQ(handle_command(t.app, "set_expansion", {{"on", false}}).value.dump(),
              R"({"on":false,"active":false,"reason":""})");
}

TEST(Expansion, a_snippet_with_fields_asks_first_then_replaces_the_abbreviation)
{
    Expanding t;
    ASSERT_TRUE(t.typing.type_text(mail, ";nr\n"));
    EXPECT_EQ(t.keystroke.pastes(), 0);
    EXPECT_TRUE(t.clipboard.writes().empty());
    EXPECT_EQ(t.desktop.shown(), 1);
    const std::vector<Event> asked = t.desktop.events_named("fill-fields");
    ASSERT_EQ(asked.size(), 1u);
    const json payload = json::parse(asked[0].payload);
    EXPECT_EQ(payload["expansion"], "1");
    EXPECT_EQ(payload["fields"].size(), 1u);

    // The page's form sends the snippet back with the values and the ticket.
    json args = {{"html", payload["html"]},
                 {"text", payload["text"]},
                 {"values", {{"Nummer", "42"}}},
                 {"expansion", payload["expansion"]}};
    ASSERT_TRUE(handle_command(t.app, "insert_html", args).ok);
    EXPECT_EQ(t.clipboard_texts(), std::vector<std::string>{"Nr. 42"});
    EXPECT_EQ(t.keystroke.targets(), std::vector<std::optional<WindowId>>{mail});
    const PasteKeys replacing{.erase_before = 4, .word_end = WordEndKey::enter};
    EXPECT_EQ(t.keystroke.keys(), std::vector<PasteKeys>{replacing});
    EXPECT_EQ(t.desktop.hidden(), 1) << "the form's window makes way";

    // The ticket is used up: the same insert again is a plain insert.
    t.keystroke.finish_pastes();
    ASSERT_TRUE(handle_command(t.app, "insert_html", args).ok);
    EXPECT_EQ(t.keystroke.keys().back(), PasteKeys{});
    EXPECT_EQ(t.keystroke.targets().back(), fake::kFakeTarget);
}

TEST(Expansion, an_expansion_that_cannot_complete_leaves_the_typed_text)
{
    Expanding t;
    t.clipboard.set_error("The native clipboard is not accessible due to being held by another party.");
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    EXPECT_EQ(t.keystroke.pastes(), 0) << "no Backspace without the snippet on the clipboard";
    EXPECT_EQ(t.desktop.events(),
              (std::vector<Event>{
                  {"paste-error", "\"The native clipboard is not accessible due to being held by another party.\""}}));
    EXPECT_EQ(t.desktop.shown(), 1);

    // The window closed before the paste: the back-end sent nothing; the page says so.
    t.clipboard.set_error("");
    t.desktop.clear();
    ASSERT_TRUE(t.typing.type_text(mail, ";mfg "));
    t.keystroke.finish_pastes(PasteResult::not_activated);
    EXPECT_EQ(t.desktop.events(), (std::vector<Event>{{"paste-hint", dump_compact(not_activated_notice)}}));
}

TEST(Expansion, punctuation_goes_in_at_the_end_of_the_snippets_last_line)
{
    struct Case {
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        {"Gruß", "Gruß."},
        {"<b>Gruß</b>", "<b>Gruß</b>."},
        {"<div>a</div><div>b</div>", "<div>a</div><div>b.</div>"},
        {"<ul><li>a</li></ul>", "<ul><li>a.</li></ul>"},
        {"  ", "  "}, // blank: the clipboard's HTML comes from the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(html_with_appended(c.html, "."), c.expected) << c.html;
    EXPECT_EQ(html_with_appended("a", "<"), "a&lt;");
}

} // namespace
} // namespace satzwerk
