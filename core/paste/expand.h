#pragma once

#include "core/base/outcome.h"
#include "core/fields/fields.h"
#include "core/platform/paste_keystroke.h"
#include "core/platform/typing_observer.h"
#include "core/typing/abbreviation_matcher.h"

#include <optional>
#include <string>

namespace satzwerk
{

struct App;

// A key the user typed in some window, handed to the main thread. While the
// observer is switched off, and while keys of our own may be among what it
// reports (a paste under way or just over), it is not looked at, and what
// came before is forgotten. A finished abbreviation is replaced.
void take_typed_key(App& app, const TypedInput& input);

// Replaces a finished abbreviation by its snippet, through the same paste
// as every insert, into the window it was typed in: Backspace takes back the
// abbreviation and its word end once that window is active and the snippet
// is on the clipboard, the snippet is pasted, and the word end follows it
// (space, Tab and Enter as their keys, punctuation within the pasted text).
// The main window stays as it is. A snippet with fields brings up the window
// with `fill-fields` first; when the page inserts it with the values, the
// abbreviation is replaced the same way. A failure leaves the typed text
// and is reported as `paste-error`.
void expand_abbreviation(App& app, const AbbreviationMatch& match);

// The page's insert of a snippet whose fields `fill-fields` asked for on
// behalf of an abbreviation (`ticket`): none when that ticket does not wait
// (any more), else how the insert went.
std::optional<Outcome> insert_waiting_expansion(App& app, const std::string& ticket, const FilledSnippet& filled,
                                                bool pinned);

// The word end as the paste types it: a key, or text that goes in with the
// snippet.
struct WordEndTyping {
    WordEndKey key = WordEndKey::none;
    std::string appended;

    friend bool operator==(const WordEndTyping&, const WordEndTyping&) = default;
};
WordEndTyping word_end_typing(const std::string& word_end);

// The snippet's HTML with `appended` at the end of its last line, inside
// the blocks that close there.
std::string html_with_appended(const std::string& html, const std::string& appended);

} // namespace satzwerk
