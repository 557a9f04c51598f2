#pragma once

#include "core/base/outcome.h"

#include <cstddef>
#include <string>

namespace satzwerk
{

struct App;

// The clipboard HTML fragment for a snippet (formatting made explicit as
// inline styles, HTML built from the text when `html` is blank).
std::string clipboard_fragment(const std::string& html, const std::string& text);

// Puts the snippet on the clipboard: the text alone when `plain`, else the
// text and its fragment.
Outcome write_clipboard(App& app, const std::string& html, const std::string& text, bool plain);

// Puts the snippet on the clipboard, hides the window unless it is pinned or
// the insert came from the tray, and pastes into the window the user was
// typing in. Inserts run one after another: while an earlier paste has not
// yet sent its keystroke the request waits its turn and answers success; a
// failure it meets later is reported like a tray insert's. Where keystrokes
// cannot reach other applications the snippet stays on the clipboard and the
// page is told so once (event `paste-hint`). Main thread only.
// With `caret_back` above 0 the caret is moved back over that many
// characters once the snippet has been pasted.
Outcome paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned,
                      std::size_t caret_back = 0);

// The once-only notice of `paste-hint`.
inline constexpr const char* manual_paste_notice =
    "Der Baustein liegt in der Zwischenablage. Mit Strg+V fügst du ihn ein.";

// The tray menu's insert of a stored snippet, its fields filled; failures go
// to the page as `paste-error` and bring up the window. A snippet that asks
// for values brings up the window with the event `fill-fields` instead.
void paste_stored_snippet(App& app, const std::string& id);

} // namespace satzwerk
