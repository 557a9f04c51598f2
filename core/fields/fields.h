#pragma once

#include "core/base/local_time.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

// A field is a piece of snippet text that is filled when the snippet is
// inserted. It is written into `html` and `text` as plain words between the
// brackets "⟦" (U+27E6) and "⟧" (U+27E7), so that the library format, the
// server, the HTML clean-up and older clients carry it as ordinary text:
//
//   ⟦Datum⟧  ⟦Datum lang⟧  ⟦Datum Wochentag +14⟧  ⟦Datum -1⟧
//   ⟦Uhrzeit⟧  ⟦Mein Name⟧  ⟦Schreibmarke⟧
//   ⟦Eingabe: Kundennummer⟧  ⟦Auswahl: Anrede = Herr | Frau⟧
//
// Only that exact form is a field; any other text between the brackets
// stays text as it stands.
inline constexpr std::string_view field_open = "\u27E6";
inline constexpr std::string_view field_close = "\u27E7";

enum class FieldKind { Date, Time, MyName, Caret, Input, Choice };
enum class DateStyle { Short, Long, WithWeekday };

struct Field {
    FieldKind kind = FieldKind::Date;
    DateStyle date_style = DateStyle::Short;
    int offset_days = 0;                // Date only
    std::string label{};                // Input and Choice
    std::vector<std::string> options{}; // Choice

    bool asked() const { return kind == FieldKind::Input || kind == FieldKind::Choice; }
    friend bool operator==(const Field&, const Field&) = default;
};

// The field written between the brackets (without them), or none when the
// words are not exactly one of the forms above.
std::optional<Field> parse_field(std::string_view inner);

// The field as written between the brackets: parse_field reads it back.
std::string field_words(const Field& field);

// Everything a fill needs besides the snippet.
struct FillContext {
    LocalTime now;
    std::string my_name;
    // What the user gave for each asked field, by label.
    std::map<std::string, std::string, std::less<>> values;
};

// The fields the user has to be asked for, in the order they first occur
// (the HTML first, then the text), each label once.
std::vector<Field> asked_fields(std::string_view html, std::string_view text);

// True when `html` or `text` holds a field of any kind.
bool has_fields(std::string_view html, std::string_view text);

struct FilledSnippet {
    std::string html;
    std::string text;
    // Characters of the filled text after the caret field, when there is one.
    std::optional<std::size_t> caret_back;
};

// The snippet with every field replaced by its value: dates and the time from
// `context.now`, "Mein Name" by `context.my_name`, asked fields by their
// value (empty when none is given), the caret field by nothing. In the HTML
// only text between tags is filled and values are escaped; only the first
// caret field counts.
FilledSnippet fill_fields(std::string_view html, std::string_view text, const FillContext& context);

// A date written as the field's style asks, with the field's offset applied.
std::string format_date(const LocalTime& now, DateStyle style, int offset_days);

} // namespace satzwerk
