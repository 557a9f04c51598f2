#pragma once

#include "core/base/outcome.h"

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
// typing in. Without a foreground watcher and paste keystroke on this
// desktop the snippet stays on the clipboard for the user to paste.
Outcome paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned);

// The tray menu's insert of a stored snippet; failures go to the page as
// `paste-error` and bring up the window.
void paste_stored_snippet(App& app, const std::string& id);

} // namespace satzwerk
