#include "core/paste/expand.h"

#include "core/base/html_text.h"
#include "core/base/unicode_trim.h"
#include "core/paste/fill_insert.h"
#include "core/paste/paste.h"
#include "core/state/app.h"

#include <array>

namespace satzwerk
{
namespace
{

bool is_abbreviation(App& app, std::string_view text)
{
    std::lock_guard lock(app.state.library_lock);
    return find_abbreviation(app.state.library.folders, text) != nullptr;
}

std::size_t characters_in(const std::string& text)
{
    std::size_t count = 0;
    for (char byte : text)
        if ((static_cast<unsigned char>(byte) & 0xc0) != 0x80)
            ++count;
    return count;
}

// The request that pastes a filled snippet in place of the abbreviation.
InsertRequest replacing_request(const FilledSnippet& filled, WindowId window, PasteKeys keys,
                                const std::string& appended, bool from_window, bool pinned)
{
    InsertRequest request{.html = html_with_appended(filled.html, appended),
                          .text = filled.text + appended,
                          .from_window = from_window,
                          .pinned = pinned,
                          .keys = keys,
                          .into = window};
    // The caret goes back into the snippet over the word end as well.
    if (filled.caret_back)
        request.keys.caret_back =
            *filled.caret_back + characters_in(appended) + (keys.word_end != WordEndKey::none ? 1 : 0);
    return request;
}

} // namespace

WordEndTyping word_end_typing(const std::string& word_end)
{
    // Space, Tab and Enter exist as keys on every layout and do what the
    // application does with them (a new paragraph, the next column); in
    // pasted HTML white space at the end would be dropped. Punctuation sits
    // on shift levels that differ from layout to layout and would need
    // modifiers pressed while the user may still hold some: it goes in with
    // the pasted text, in one step and in the right place.
    if (word_end == " ")
        return {WordEndKey::space, {}};
    if (word_end == "\t")
        return {WordEndKey::tab, {}};
    if (word_end == "\n" || word_end == "\r" || word_end == "\r\n")
        return {WordEndKey::enter, {}};
    return {WordEndKey::none, word_end};
}

std::string html_with_appended(const std::string& html, const std::string& appended)
{
    // Blank HTML: the clipboard's HTML is built from the text, which has it.
    if (appended.empty() || trim_unicode_space(html).empty())
        return html;
    static constexpr std::array<std::string_view, 5> block_ends = {"</div>", "</p>", "</li>", "</ul>", "</ol>"};
    std::size_t end = html.size();
    for (bool more = true; more;) {
        more = false;
        for (std::string_view block_end : block_ends) {
            if (std::string_view(html).substr(0, end).ends_with(block_end)) {
                end -= block_end.size();
                more = true;
            }
        }
    }
    std::string out = html;
    out.insert(end, escape_html(appended));
    return out;
}

void take_typed_key(App& app, const TypedInput& input)
{
    ExpansionState& expansion = app.expansion;
    if (!expansion.watching)
        return;
    if (app.inserts.own_keys_possible()) {
        expansion.matcher.clear();
        return;
    }
    if (expansion.picker_coming) {
        if (!input.own_window) {
            expansion.matcher.clear();
            return;
        }
        expansion.picker_coming = false;
    }
    const std::optional<AbbreviationMatch> match =
        expansion.matcher.feed(input, [&app](std::string_view text) { return is_abbreviation(app, text); });
    if (match)
        expand_abbreviation(app, *match);
}

void expand_abbreviation(App& app, const AbbreviationMatch& match)
{
    std::optional<Snippet> snippet;
    {
        std::lock_guard lock(app.state.library_lock);
        if (const Snippet* found = find_abbreviation(app.state.library.folders, match.abbreviation))
            snippet = *found;
    }
    if (!snippet)
        return;
    const WordEndTyping end = word_end_typing(match.word_end);
    const PasteKeys keys{.erase_before = match.erase, .word_end = end.key};
    if (std::vector<Field> asked = asked_fields(snippet->html, snippet->text); !asked.empty()) {
        ExpansionState& expansion = app.expansion;
        expansion.waiting = WaitingExpansion{std::to_string(++expansion.last_ticket), match.window, keys, end.appended};
        ask_for_fields(app, *snippet, asked, expansion.waiting->ticket);
        return;
    }
    const FilledSnippet filled = fill_fields(snippet->html, snippet->text, fill_context_now(app, {}));
    if (const Outcome pasted =
            queue_or_run(app, replacing_request(filled, match.window, keys, end.appended, false, false));
        !pasted.ok())
        report_failed_insert(app, pasted.error());
}

std::optional<Outcome> insert_waiting_expansion(App& app, const std::string& ticket, const FilledSnippet& filled,
                                                bool pinned)
{
    std::optional<WaitingExpansion>& waiting = app.expansion.waiting;
    if (!waiting || waiting->ticket != ticket)
        return std::nullopt;
    const WaitingExpansion taken = std::move(*waiting);
    waiting.reset();
    return queue_or_run(app, replacing_request(filled, taken.window, taken.keys, taken.appended, true, pinned));
}

} // namespace satzwerk
