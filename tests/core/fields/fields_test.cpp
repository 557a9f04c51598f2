/*
 * Checks how fields written between ⟦ and ⟧ are recognised, asked for and replaced. Most tests
 * fill a snippet from a FillContext with a fixed time, name and typed values and compare the
 * resulting html and text. Parsing, writing a field back and date formatting are also tested on
 * their own, which tells a fault there from one in the filling. Two tests read files below
 * SATZWERK_SOURCE_DIR and need the source tree when they run.
 */
#include "core/fields/fields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace satzwerk
{
namespace
{

// Tuesday, 15 December 2026, 09:41.
const LocalTime tuesday{2026, 12, 15, 9, 41};

// Leaves the values empty; tests with asked fields assign them, keyed by label.
FillContext context_at(LocalTime now)
{
    return FillContext{.now = now, .my_name = "Anna Schmidt", .values = {}};
}

// Fills the plain text alone, with an empty html half.
std::string fill_text(std::string_view text, const FillContext& context)
{
    return fill_fields("", text, context).text;
}

TEST(Fields, each_kind_fills_in_text_and_html_alike)
{
    FillContext context = context_at(tuesday);
    context.values = {{"Kundennummer", "K-4711"}, {"Anrede", "Frau"}};
    // Offsets count days from the 15th: -15 reaches day 0 of December, which is 30 November, and
    // +17 reaches day 32, which is 1 January. An input without a value and the caret field both
    // leave nothing behind, not their words.
    const struct {
        std::string words;
        std::string value;
    } cases[] = {
        {"⟦Datum⟧", "15.12.2026"},
        {"⟦Datum lang⟧", "15. Dezember 2026"},
        {"⟦Datum Wochentag⟧", "Dienstag, 15. Dezember 2026"},
        {"⟦Datum +1⟧", "16.12.2026"},
        {"⟦Datum -15⟧", "30.11.2026"},
        {"⟦Datum lang +17⟧", "1. Januar 2027"},
        {"⟦Uhrzeit⟧", "09:41"},
        {"⟦Mein Name⟧", "Anna Schmidt"},
        {"⟦Eingabe: Kundennummer⟧", "K-4711"},
        {"⟦Auswahl: Anrede = Herr | Frau⟧", "Frau"},
        {"⟦Eingabe: nicht ausgefüllt⟧", ""},
        {"⟦Schreibmarke⟧", ""},
    };
    for (const auto& c : cases) {
        // The field sits between other characters in both halves, so a replacement that takes too
        // much or too little shows.
        const FilledSnippet filled = fill_fields("<b>" + c.words + "</b>!", "x " + c.words + "!", context);
        EXPECT_EQ(filled.html, "<b>" + c.value + "</b>!") << c.words;
        EXPECT_EQ(filled.text, "x " + c.value + "!") << c.words;
    }
}

TEST(Fields, dates_cross_month_and_year_ends_and_leap_days)
{
    // Covers the places where day arithmetic breaks. 2100 has no 29 February because it divides by
    // 100 but not by 400, while 2000 has one. 365 days are 52 weeks and one day, so Tuesday
    // becomes Wednesday. The Sunday and Monday pair checks the turn of the week, and 1969 lies
    // before the Unix epoch, where a day count goes negative. Hour and minute are left out, as a
    // date does not depend on them.
    const struct {
        LocalTime now;
        int offset;
        DateStyle style;
        std::string expected;
    } cases[] = {
        {{2026, 12, 31}, 1, DateStyle::Short, "01.01.2027"},
        {{2027, 1, 1}, -1, DateStyle::WithWeekday, "Donnerstag, 31. Dezember 2026"},
        {{2028, 2, 28}, 1, DateStyle::Long, "29. Februar 2028"},
        {{2028, 2, 29}, 1, DateStyle::Short, "01.03.2028"},
        {{2027, 2, 28}, 1, DateStyle::Short, "01.03.2027"},
        {{2100, 2, 28}, 1, DateStyle::Short, "01.03.2100"},
        {{2000, 2, 28}, 1, DateStyle::Short, "29.02.2000"},
        {{2026, 3, 31}, -31, DateStyle::Long, "28. Februar 2026"},
        {{2026, 12, 15}, 365, DateStyle::WithWeekday, "Mittwoch, 15. Dezember 2027"},
        {{2026, 12, 15}, -9999, DateStyle::Short, "31.07.1999"},
        {{2026, 12, 20}, 0, DateStyle::WithWeekday, "Sonntag, 20. Dezember 2026"},
        {{2026, 12, 21}, 0, DateStyle::WithWeekday, "Montag, 21. Dezember 2026"},
        {{1969, 12, 31}, 0, DateStyle::WithWeekday, "Mittwoch, 31. Dezember 1969"},
        {{2026, 5, 3}, 0, DateStyle::Long, "3. Mai 2026"},
        {{2026, 3, 3}, 0, DateStyle::Long, "3. März 2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_date(c.now, c.style, c.offset), c.expected)
            << c.now.year << "-" << c.now.month << "-" << c.now.day << " " << c.offset;
}

// The page reads the same table (tests/ui/fields.test.js): both sides agree
// on what is a field.
TEST(Fields, only_the_exact_written_form_is_a_field)
{
    std::ifstream in(std::filesystem::path(SATZWERK_SOURCE_DIR) / "tests/core/fields/field_words.json");
    const nlohmann::json table = nlohmann::json::parse(in);
    // Without this an empty table would let the loop pass with nothing checked.
    ASSERT_GT(table.size(), 20u);
    for (const nlohmann::json& row : table) {
        const std::string words = row["words"];
        EXPECT_EQ(parse_field(words).has_value(), row["field"].get<bool>()) << words;
        // The table holds the words without brackets, as parse_field takes them; filling needs the
        // brackets around them.
        const std::string text = "a " + std::string(field_open) + words + std::string(field_close) + " b";
        if (!row["field"].get<bool>()) {
            // Words that are no field must come through unchanged, brackets included, so that the
            // user's own text is not lost.
            EXPECT_EQ(fill_text(text, context_at(tuesday)), text);
        }
    }
    for (const char* text : {"{Datum}", "{{Datum}}", "[Datum]", "<<Datum>>", "«Datum»", "%DATUM%", "$Datum"}) {
        EXPECT_FALSE(has_fields(text, text)) << text;
        EXPECT_EQ(fill_text(text, context_at(tuesday)), text);
    }
    EXPECT_EQ(parse_field("Eingabe: Ort, Datum"), (Field{.kind = FieldKind::Input, .label = "Ort, Datum"}));
    // Only the first equals sign parts the label from the options, so "A = B" survives as one
    // option.
    EXPECT_EQ(parse_field("Auswahl: Tarif = A = B | C"),
              (Field{.kind = FieldKind::Choice, .label = "Tarif", .options = {"A = B", "C"}}));
}

TEST(Fields, the_written_form_reads_back_as_the_same_field)
{
    // Members left out take their defaults, and the comparison covers them too. The offsets -3 and
    // 14 make sure that both signs are written and read.
    const Field fields[] = {
        {.kind = FieldKind::Date},
        {.kind = FieldKind::Date, .date_style = DateStyle::WithWeekday, .offset_days = -3},
        {.kind = FieldKind::Date, .date_style = DateStyle::Long, .offset_days = 14},
        {.kind = FieldKind::Time},
        {.kind = FieldKind::MyName},
        {.kind = FieldKind::Caret},
        {.kind = FieldKind::Input, .label = "Kunden-Nr. (neu)"},
        {.kind = FieldKind::Choice, .label = "Anrede", .options = {"Herr", "Frau", "Divers"}},
    };
    for (const Field& field : fields)
        EXPECT_EQ(parse_field(field_words(field)), field) << field_words(field);
}

TEST(Fields, a_label_used_twice_is_asked_once_and_filled_everywhere)
{
    // Both halves together hold seven fields but only three labels, so three questions are
    // expected. The last label occurs in the text alone, which shows that both halves are
    // searched.
    const std::string html = "<div>Nr. ⟦Eingabe: Kundennummer⟧</div><ul><li>⟦Auswahl: Anrede = Herr | Frau⟧ "
                             "⟦Eingabe: Kundennummer⟧</li></ul>";
    const std::string text = "Nr. ⟦Eingabe: Kundennummer⟧\n• ⟦Auswahl: Anrede = Herr | Frau⟧ ⟦Eingabe: Kundennummer⟧ "
                             "⟦Eingabe: Nur im Text⟧";
    const std::vector<Field> asked = asked_fields(html, text);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].label, "Kundennummer");
    EXPECT_EQ(asked[1].options, (std::vector<std::string>{"Herr", "Frau"}));
    EXPECT_EQ(asked[2].label, "Nur im Text");

    FillContext context = context_at(tuesday);
    context.values = {{"Kundennummer", "4711"}, {"Anrede", "Herr"}, {"Nur im Text", "t"}};
    const FilledSnippet filled = fill_fields(html, text, context);
    EXPECT_EQ(filled.html, "<div>Nr. 4711</div><ul><li>Herr 4711</li></ul>");
    EXPECT_EQ(filled.text, "Nr. 4711\n• Herr 4711 t");
}

TEST(Fields, html_fields_are_found_only_in_text_and_values_are_escaped)
{
    FillContext context = context_at(tuesday);
    context.values = {{"A & B", "<script>x</script> & \"q\"\nZeile 2"}};
    // The field inside the href must stay, as it is part of a tag. The label is written with &amp;
    // in the html but has to match the plain key "A & B". In the value, a line break becomes <br>
    // and quotes stay as they are.
    const std::string html = "<a href=\"https://x.de/⟦Datum⟧\"><i>⟦Eingabe: A &amp; B⟧</i></a> 1 &lt; 2 ⟦Datum⟧";
    const FilledSnippet filled = fill_fields(html, "⟦Eingabe: A & B⟧", context);
    EXPECT_EQ(filled.html, "<a href=\"https://x.de/⟦Datum⟧\"><i>&lt;script&gt;x&lt;/script&gt; &amp; \"q\"<br>Zeile "
                           "2</i></a> 1 &lt; 2 15.12.2026");
    EXPECT_EQ(filled.text, "<script>x</script> & \"q\"\nZeile 2") << "the text takes the value as it stands";

    const std::string split = "<b>⟦Eingabe: Kunden</b>nummer⟧";
    EXPECT_EQ(fill_fields(split, "", context).html, split) << "a field broken by a tag is text";
    EXPECT_EQ(fill_fields("a < b ⟦Uhrzeit⟧ <", "", context).html, "a < b 09:41 <") << "a lone < is text";
    // An opening bracket followed by another one before any closing bracket is plain text, so only
    // the inner field is filled; the unclosed one at the end stays.
    EXPECT_EQ(fill_text("⟦Datum ⟦Datum⟧ ⟧ ⟦Datum", context), "⟦Datum 15.12.2026 ⟧ ⟦Datum");
    // An unknown name gives an empty string, not the words of the field.
    EXPECT_EQ(fill_text("⟦Mein Name⟧", FillContext{}), "") << "no name known yet";
}

TEST(Fields, the_caret_counts_the_characters_after_it_and_only_the_first_counts)
{
    // The count is taken after filling: a comma, a line break, "mit Grüßen " with 11 characters
    // and "Anna Schmidt" with 12 make 25. It goes by what a reader sees as one character, so the
    // emoji, the e with its combining accent and the \r\n pair count one each, which gives 6. In
    // the last row the second caret field is removed without being counted, leaving b and c.
    const struct {
        std::string text;
        std::size_t back;
    } cases[] = {
        {"Hallo ⟦Schreibmarke⟧", 0},
        {"Sehr geehrte ⟦Schreibmarke⟧,\nmit Grüßen ⟦Mein Name⟧", 25},
        {"⟦Schreibmarke⟧ä€😀e\u0301\r\nx", 6},
        {"a⟦Schreibmarke⟧b⟦Schreibmarke⟧c", 2},
    };
    for (const auto& c : cases) {
        const FilledSnippet filled = fill_fields("<b>" + c.text + "</b>", c.text, context_at(tuesday));
        ASSERT_TRUE(filled.caret_back) << c.text;
        EXPECT_EQ(*filled.caret_back, c.back) << c.text;
        EXPECT_EQ(filled.html.find("Schreibmarke"), std::string::npos);
    }
    // No caret field gives an empty optional, which is different from 0, a caret at the very end.
    EXPECT_FALSE(fill_fields("", "kein Feld", context_at(tuesday)).caret_back);
}

// No text of the test fixtures and the example libraries holds a field: a
// library written before fields existed keeps its meaning.
TEST(Fields, no_existing_fixture_or_example_library_holds_a_field)
{
    namespace fs = std::filesystem;
    const fs::path root = SATZWERK_SOURCE_DIR;
    int files = 0;
    for (const char* folder :
         {"tests/ui/fixtures", "bench/client", "bench/server", "bench/ui", "tests/desktop", "tests/e2e"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            // The test of fields itself holds fields on purpose.
            if (!entry.is_regular_file() || entry.path().filename().string().find("fields") != std::string::npos)
                continue;
            // Binary mode keeps the bytes as they are stored, without line end translation.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            // The whole file goes in as html and as text, because the html search skips tags and
            // would miss a field inside an attribute.
            EXPECT_FALSE(has_fields(content.str(), content.str())) << entry.path();
            ++files;
        }
    }
    // Guards against folders that are nearly empty, where the loop would prove nothing.
    EXPECT_GT(files, 5);
}

} // namespace
} // namespace satzwerk
