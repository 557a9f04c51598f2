/*
 * Finds the bracketed fields in a snippet's HTML and plain text, lists those the user must answer,
 * and replaces them with values. HTML is first cut into tags and text runs, so tags pass through
 * untouched; plain text is one single run. Each run goes through the same scanner, which hands
 * literal text and parsed fields to callbacks in order, and the public functions differ mainly in
 * those callbacks. Filling appends to one output string, so the position of the caret field is
 * simply the output's length at that moment. Dates are computed on a day count, which makes
 * offsets across months and years plain addition.
 */
#include "core/fields/fields.h"

#include "core/base/html_text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace satzwerk
{
namespace
{

constexpr std::string_view date_word = "Datum";
constexpr std::string_view time_word = "Uhrzeit";
constexpr std::string_view name_word = "Mein Name";
constexpr std::string_view caret_word = "Schreibmarke";
constexpr std::string_view input_head = "Eingabe: ";
constexpr std::string_view choice_head = "Auswahl: ";
constexpr std::string_view long_word = "lang";
constexpr std::string_view weekday_word = "Wochentag";
constexpr std::string_view choice_equals = " = ";
constexpr std::string_view choice_bar = " | ";
constexpr int max_offset_days = 9999;
// Counted in bytes of UTF-8, so an umlaut uses two of them.
constexpr std::size_t max_label_bytes = 200;

// A label or an option: not empty, no blank at either end, at most
// max_label_bytes, no control character, no bracket, no "|" (and for
// labels, no "=").
bool is_name(std::string_view s, bool label)
{
    // The empty test has to come first, because front() and back() need at least one character.
    if (s.empty() || s.size() > max_label_bytes || s.front() == ' ' || s.back() == ' ')
        return false;
    // The cast matters where char is signed: the bytes of an umlaut would otherwise be negative,
    // fall below 0x20 and make the name invalid.
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '|' || (label && c == '='))
            return false;
    return s.find(field_open) == std::string_view::npos && s.find(field_close) == std::string_view::npos;
}

// Accepts a sign and one to four digits without a leading zero, so each offset has one spelling:
// "+14" gives 14 and "-1" gives -1, while "14", "+0" and "+014" give nothing.
std::optional<int> parse_offset(std::string_view s)
{
    if (s.size() < 2 || s.size() > 5 || (s[0] != '+' && s[0] != '-'))
        return std::nullopt;
    int n = 0;
    // Parsing starts behind the sign. from_chars stops at the first character that is no digit, so
    // the end is compared below to turn down input such as "+1 +2"; a second sign as in "+-5"
    // yields a negative number and fails the n < 1 test.
    const auto [end, error] = std::from_chars(s.data() + 1, s.data() + s.size(), n);
    if (error != std::errc() || end != s.data() + s.size() || n < 1 || n > max_offset_days || s[1] == '0')
        return std::nullopt;
    return s[0] == '-' ? -n : n;
}

// Takes what follows "Datum": nothing, a style, an offset, or a style and then an offset. For "
// lang +14" the style word is "lang" and "+14" is left for parse_offset. Words in the other order,
// or doubled blanks, make it no field.
std::optional<Field> parse_date(std::string_view rest)
{
    Field field{.kind = FieldKind::Date};
    if (rest.empty())
        return field;
    // Without this a longer word that merely begins with "Datum" would be taken for a date.
    if (rest.front() != ' ')
        return std::nullopt;
    rest.remove_prefix(1);
    const std::size_t blank = rest.find(' ');
    std::string_view word = rest.substr(0, blank);
    if (word == long_word || word == weekday_word) {
        field.date_style = word == long_word ? DateStyle::Long : DateStyle::WithWeekday;
        if (blank == std::string_view::npos)
            return field;
        rest.remove_prefix(blank + 1);
        word = rest;
    } else if (blank != std::string_view::npos) {
        // A first word that is no style has to be the offset, and nothing may follow an offset.
        return std::nullopt;
    }
    const std::optional<int> offset = parse_offset(word);
    if (!offset)
        return std::nullopt;
    field.offset_days = *offset;
    return field;
}

// Splits "Anrede = Herr | Frau" at the first " = " into the label "Anrede" and the options "Herr"
// and "Frau". One bad option discards the whole field. A single option is enough, and repeated
// options are kept as written.
std::optional<Field> parse_choice(std::string_view rest)
{
    const std::size_t equals = rest.find(choice_equals);
    if (equals == std::string_view::npos || !is_name(rest.substr(0, equals), true))
        return std::nullopt;
    Field field{.kind = FieldKind::Choice, .label = std::string(rest.substr(0, equals))};
    rest.remove_prefix(equals + choice_equals.size());
    while (true) {
        const std::size_t bar = rest.find(choice_bar);
        // With no further bar, substr takes npos as its length and yields the rest as the last
        // option.
        const std::string_view option = rest.substr(0, bar);
        if (!is_name(option, false))
            return std::nullopt;
        field.options.emplace_back(option);
        if (bar == std::string_view::npos)
            return field;
        rest.remove_prefix(bar + choice_bar.size());
    }
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no later month.
    y -= m <= 2;
    // Division rounds toward zero, so negative years are shifted first to get the floor; the year
    // within the 400-year era then stays in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The day of the year counted from 1 March. The fraction reproduces the month lengths: March
    // starts at 0, April at 155 / 5 = 31, January at 1532 / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the era is 4 and the day within it 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil, going back through the same March-based years; both must keep
// the same day shift.
CivilDate civil_from_days(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. For day 135080 of an era this is (135080 -
    // 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so one is added back: 369 + 4 * 400
    // + 1 = 1970.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::string two_digits(unsigned n)
{
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// The minimal decoding of character references that the HTML clean-up
// writes, so that a field's words read the same in HTML and in text.
std::string decode_references(std::string_view s)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> named{
        {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}}};
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        bool replaced = false;
        // Each reference is decoded once and its result is not read again, so "&amp;lt;" becomes
        // "&lt;" and not "<". An ampersand that starts none of the five is copied as it is.
        if (s[i] == '&') {
            for (const auto& [from, to] : named) {
                if (s.substr(i, from.size()) == from) {
                    out += to;
                    i += from.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += s[i++];
    }
    return out;
}

// Characters the caret crosses going back: code points, with a CR LF pair
// as one and combining marks riding on the character before them.
std::size_t caret_steps(std::string_view s)
{
    std::size_t steps = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        // The sequence length follows from the lead byte of the UTF-8 character.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        bool combining = false;
        if (length == 2 && i + 1 < s.size()) {
            const unsigned cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            // The marks U+0300 to U+036F all take two bytes, so only that length is checked. An
            // "e" followed by the bytes CC 81 (U+0301) counts as one step.
            combining = cp >= 0x300 && cp <= 0x36F;
        }
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            ++i; // the pair is one step, counted at its line feed
        if (!combining)
            ++steps;
        i += length;
    }
    return steps;
}

// Calls `on_text` for each piece of `run` that is not a field (text
// between brackets that is no field included) and `on_field` for each field,
// in order. `html` marks a run of HTML text, whose character references are
// read before the words are.
template <typename Text, typename OnField>
void scan_fields(std::string_view run, bool html, Text on_text, OnField on_field)
{
    std::size_t pos = 0;
    while (true) {
        std::size_t open = run.find(field_open, pos);
        if (open == std::string_view::npos)
            break;
        // An opening bracket that is never closed ends the loop, and the rest of the run goes out
        // as text at the end.
        const std::size_t close = run.find(field_close, open + field_open.size());
        if (close == std::string_view::npos)
            break;
        // Of several opening brackets before one closing bracket the last opens the field.
        for (std::size_t next = run.find(field_open, open + field_open.size()); next < close;
             next = run.find(field_open, next + field_open.size()))
            open = next;
        const std::string_view inner = run.substr(open + field_open.size(), close - open - field_open.size());
        // Only the copy given to the parser is decoded; on_text receives the run's own characters,
        // so HTML text keeps its references.
        const std::optional<Field> field = html ? parse_field(decode_references(inner)) : parse_field(inner);
        const std::size_t after = close + field_close.size();
        // Text goes out before the field, which the caret position relies on. In "⟦x ⟦Datum⟧" the
        // piece "⟦x " is text and the date follows; if the words are no field, the brackets and
        // their content are part of the text. The piece may be empty.
        on_text(run.substr(pos, (field ? open : after) - pos));
        pos = after;
        if (field)
            on_field(*field);
    }
    on_text(run.substr(pos));
}

// Fills the fields of one run of text. `html` escapes values for HTML text;
// `caret` is set to the output position of the first caret field.
class RunFiller
{
public:
    // Keeps only a reference, so the context must outlive the filler.
    RunFiller(const FillContext& context, bool html) : context_(context), html_(html) {}

    // Appends to `out`, and `caret` is carried from run to run, so the first caret field of the
    // whole snippet wins. Filled values are not scanned again: brackets inside a value stay text.
    void fill(std::string_view run, std::string& out, std::optional<std::size_t>& caret) const
    {
        scan_fields(
            run, html_, [&out](std::string_view text) { out += text; },
            [&](const Field& field) {
                if (field.kind != FieldKind::Caret)
                    append_value(field, out);
                else if (!caret)
                    caret = out.size();
            });
    }

private:
    void append_value(const Field& field, std::string& out) const
    {
        switch (field.kind) {
        case FieldKind::Date:
            // Dates and times go out unescaped even in HTML, since they consist only of digits,
            // letters, blanks and punctuation that HTML leaves alone.
            out += format_date(context_.now, field.date_style, field.offset_days);
            return;
        case FieldKind::Time:
            out += two_digits(static_cast<unsigned>(context_.now.hour)) + ":" +
                   two_digits(static_cast<unsigned>(context_.now.minute));
            return;
        case FieldKind::MyName:
            append_text(context_.my_name, out);
            return;
        case FieldKind::Input:
        case FieldKind::Choice:
            // Looked up by label alone, so an input and a choice of the same label share one
            // value.
            if (const auto value = context_.values.find(field.label); value != context_.values.end())
                append_text(value->second, out);
            return;
        case FieldKind::Caret:
            return;
        }
    }

    void append_text(std::string_view value, std::string& out) const
    {
        if (!html_) {
            out += value;
            return;
        }
        // Escaping comes before the line breaks are turned into tags, or the "<br>" itself would
        // be escaped. "a\r\nb" becomes "a<br>b".
        for (const char c : escape_html(value)) {
            if (c == '\n')
                out += "<br>";
            else if (c != '\r')
                out += c;
        }
    }

    const FillContext& context_;
    bool html_;
};

// Where the tag that starts at `lt` ends (one past its ">"), or npos when
// the "<" opens no tag and is text.
std::size_t tag_end(std::string_view html, std::size_t lt)
{
    if (lt + 1 >= html.size())
        return std::string_view::npos;
    const char next = html[lt + 1];
    // In "a < b" a blank follows the bracket, so it is text.
    const bool opens_tag =
        (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' || next == '!' || next == '?';
    if (!opens_tag)
        return std::string_view::npos;
    // Comments are handled before the quote tracking, because an apostrophe in a comment would
    // otherwise count as an open quote and hide the end.
    if (html.substr(lt, 4) == "<!--") {
        const std::size_t end = html.find("-->", lt + 4);
        return end == std::string_view::npos ? html.size() : end + 3;
    }
    char quote = 0;
    for (std::size_t i = lt + 1; i < html.size(); ++i) {
        const char c = html[i];
        // A ">" within a quoted attribute value does not close the tag, as in title="1 > 0".
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    // A tag that is never closed takes in the rest of the input, which is then passed on unchanged
    // and not searched for fields.
    return html.size();
}

// Calls `on_text` for each run of text between tags of `html` and `on_tag`
// for each tag, in order.
template <typename Text, typename Tag> void walk_html(std::string_view html, Text on_text, Tag on_tag)
{
    std::size_t pos = 0;
    std::size_t text_start = 0;
    while ((pos = html.find('<', pos)) != std::string_view::npos) {
        const std::size_t end = tag_end(html, pos);
        if (end == std::string_view::npos) {
            // Only the search position moves; text_start stays, so a "<" that is text remains
            // inside its run. Since runs end at tags, a field with a tag between its brackets is
            // not recognised.
            ++pos;
            continue;
        }
        if (pos > text_start)
            on_text(html.substr(text_start, pos - text_start));
        on_tag(html.substr(pos, end - pos));
        pos = text_start = end;
    }
    if (text_start < html.size())
        on_text(html.substr(text_start));
}

} // namespace

// The match is exact, including case and blanks. Input and choice share their label rules through
// is_name.
std::optional<Field> parse_field(std::string_view inner)
{
    if (inner == time_word)
        return Field{.kind = FieldKind::Time};
    if (inner == name_word)
        return Field{.kind = FieldKind::MyName};
    if (inner == caret_word)
        return Field{.kind = FieldKind::Caret};
    if (inner.starts_with(date_word))
        return parse_date(inner.substr(date_word.size()));
    if (inner.starts_with(input_head)) {
        const std::string_view label = inner.substr(input_head.size());
        if (!is_name(label, true))
            return std::nullopt;
        return Field{.kind = FieldKind::Input, .label = std::string(label)};
    }
    if (inner.starts_with(choice_head))
        return parse_choice(inner.substr(choice_head.size()));
    return std::nullopt;
}

// Must change together with parse_field. An offset of 0 is left out, since the parser does not
// accept "+0".
std::string field_words(const Field& field)
{
    switch (field.kind) {
    case FieldKind::Date: {
        std::string words(date_word);
        if (field.date_style == DateStyle::Long)
            words += " " + std::string(long_word);
        else if (field.date_style == DateStyle::WithWeekday)
            words += " " + std::string(weekday_word);
        if (field.offset_days != 0)
            words += (field.offset_days > 0 ? " +" : " -") + std::to_string(std::abs(field.offset_days));
        return words;
    }
    case FieldKind::Time:
        return std::string(time_word);
    case FieldKind::MyName:
        return std::string(name_word);
    case FieldKind::Caret:
        return std::string(caret_word);
    case FieldKind::Input:
        return std::string(input_head) + field.label;
    case FieldKind::Choice: {
        std::string words = std::string(choice_head) + field.label + std::string(choice_equals);
        for (std::size_t i = 0; i < field.options.size(); ++i)
            words += (i ? std::string(choice_bar) : "") + field.options[i];
        return words;
    }
    }
    return {};
}

std::string format_date(const LocalTime& now, DateStyle style, int offset_days)
{
    static constexpr std::array<std::string_view, 12> months{"Januar",    "Februar", "März",     "April",
                                                             "Mai",       "Juni",    "Juli",     "August",
                                                             "September", "Oktober", "November", "Dezember"};
    static constexpr std::array<std::string_view, 7> weekdays{"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                                              "Freitag", "Samstag",  "Sonntag"};
    // The offset is added to the day count and the sum converted back, so 31 January plus 1
    // becomes 1 February without any month table.
    const std::int64_t days =
        days_from_civil(now.year, static_cast<unsigned>(now.month), static_cast<unsigned>(now.day)) + offset_days;
    const CivilDate date = civil_from_days(days);
    const std::string year = std::to_string(date.year);
    if (style == DateStyle::Short)
        return two_digits(date.day) + "." + two_digits(date.month) + "." + year;
    // The long styles write the day without a leading zero: "1. Februar 2024", where the short
    // style gives "01.02.2024".
    std::string text = std::to_string(date.day) + ". " + std::string(months[date.month - 1]) + " " + year;
    if (style == DateStyle::WithWeekday) {
        // 1970-01-01 was a Thursday (index 3 counting from Monday).
        const auto weekday = static_cast<std::size_t>(((days + 3) % 7 + 7) % 7);
        text = std::string(weekdays[weekday]) + ", " + text;
    }
    return text;
}

// The HTML and the text may hold the same fields, so a label seen before is skipped. The first
// field with a label decides its kind and options.
std::vector<Field> asked_fields(std::string_view html, std::string_view text)
{
    std::vector<Field> asked;
    if (html.find(field_open) == std::string_view::npos && text.find(field_open) == std::string_view::npos)
        return asked;
    const auto collect = [&asked](const Field& field) {
        if (!field.asked())
            return;
        for (const Field& known : asked)
            if (known.label == field.label)
                return;
        asked.push_back(field);
    };
    walk_html(
        html,
        [&](std::string_view run) {
            scan_fields(
                run, true, [](std::string_view) {}, collect);
        },
        [](std::string_view) {});
    scan_fields(
        text, false, [](std::string_view) {}, collect);
    return asked;
}

// Brackets alone do not count; their words have to parse. The plain text is searched only when the
// HTML held no field.
bool has_fields(std::string_view html, std::string_view text)
{
    bool found = false;
    const auto mark = [&found](const Field&) { found = true; };
    if (html.find(field_open) != std::string_view::npos)
        walk_html(
            html,
            [&](std::string_view run) {
                scan_fields(
                    run, true, [](std::string_view) {}, mark);
            },
            [](std::string_view) {});
    if (!found && text.find(field_open) != std::string_view::npos)
        scan_fields(
            text, false, [](std::string_view) {}, mark);
    return found;
}

FilledSnippet fill_fields(std::string_view html, std::string_view text, const FillContext& context)
{
    FilledSnippet filled;
    // Without an opening bracket there can be no field, so the input is copied whole and the tag
    // walk is spared.
    if (html.find(field_open) == std::string_view::npos) {
        filled.html = html;
    } else {
        const RunFiller filler(context, true);
        // Needed by fill() but not reported: the caret distance is measured in the plain text
        // alone.
        std::optional<std::size_t> html_caret;
        filled.html.reserve(html.size());
        walk_html(
            html, [&](std::string_view run) { filler.fill(run, filled.html, html_caret); },
            [&](std::string_view tag) { filled.html += tag; });
    }
    if (text.find(field_open) == std::string_view::npos) {
        filled.text = text;
    } else {
        std::optional<std::size_t> caret;
        RunFiller(context, false).fill(text, filled.text, caret);
        // Measured only after the whole text is filled, because fields behind the caret change the
        // distance. For "Hallo ⟦Schreibmarke⟧, Gruß" the caret is at byte 6 and ", Gruß" gives 6
        // steps, though it has 7 bytes.
        if (caret)
            filled.caret_back = caret_steps(std::string_view(filled.text).substr(*caret));
    }
    return filled;
}

} // namespace satzwerk
