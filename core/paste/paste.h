#pragma once

#include <string>

namespace satzwerk
{

struct App;

// What inserting asks of the desktop: the clipboard, the foreground window
// and keystrokes. Each platform has its own back-end; tests use a fake.
class PasteBackend
{
public:
    virtual ~PasteBackend() = default;

    // Puts `text` on the clipboard and, unless `html_fragment` is null, the
    // HTML fragment beside it. Empty text on success, else the error text.
    virtual std::string write_clipboard(const std::string& text, const std::string* html_fragment) = 0;

    // Starts remembering the last foreground window of another application.
    // False when the watcher cannot be started.
    virtual bool start_foreground_watcher() = 0;

    // Brings the remembered window to the front and sends the paste
    // keystroke, on a thread of its own; returns at once.
    virtual void paste_into_target() = 0;
};

// The clipboard HTML fragment for a snippet (formatting made explicit as
// inline styles, HTML built from the text when `html` is blank).
std::string clipboard_fragment(const std::string& html, const std::string& text);

// Empty text on success, else the clipboard's error text.
std::string write_clipboard(App& app, const std::string& html, const std::string& text, bool plain);
std::string paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned);

// The tray menu's insert of a stored snippet; failures go to the page as
// `paste-error` and bring up the window.
void paste_stored_snippet(App& app, const std::string& id);

} // namespace satzwerk
