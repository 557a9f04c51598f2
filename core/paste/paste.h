#pragma once

#include "core/base/outcome.h"
#include "core/state/insert_queue.h"

#include <chrono>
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
// typing in. Inserts and copies run one after another: while an earlier
// paste is under way the request waits its turn and answers success; a
// failure it meets later is reported like a tray insert's. A paste that
// cannot reach its window leaves the snippet on the clipboard and the page
// says so (event `paste-hint`, the window comes up); one that does not end
// within a bound is given up with `paste-error`. Where keystrokes cannot
// reach other applications at all the snippet stays on the clipboard and the
// page is told so once. Main thread only.
// With `caret_back` above 0 the caret is moved back over that many
// characters once the snippet has been pasted.
Outcome paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned,
                      std::size_t caret_back = 0);

// Runs the request now, or after the paste under way; what paste_snippet
// does for a request put together elsewhere (an abbreviation's snippet).
Outcome queue_or_run(App& app, InsertRequest request);

// A failed insert the page did not ask for itself: `paste-error` and the window.
void report_failed_insert(App& app, const std::string& error);

// How long after a paste keys the keyboard observer reports may still be
// the ones the paste typed.
inline constexpr std::chrono::milliseconds own_keys_settle{250};

// The copy command: `write_clipboard`, in turn with the inserts. Main thread.
Outcome copy_snippet(App& app, const std::string& html, const std::string& text, bool plain);

// What the page shows when the snippet waits on the clipboard for the user.
inline constexpr const char* manual_paste_notice =
    "Der Baustein liegt in der Zwischenablage. Mit Strg+V fügst du ihn ein.";
inline constexpr const char* not_activated_notice =
    "Das Zielfenster ließ sich nicht nach vorn holen. Der Baustein liegt in der Zwischenablage – mit Strg+V "
    "fügst du ihn ein.";
inline constexpr const char* elevated_target_notice =
    "Das Zielprogramm läuft mit Administratorrechten und nimmt keine Tasten von Satzwerk an. Der Baustein liegt "
    "in der Zwischenablage – mit Strg+V fügst du ihn ein.";
inline constexpr const char* no_paste_key_notice =
    "Dieses Programm fügt die Zwischenablage mit keiner Taste ein. Der Baustein liegt in der Zwischenablage – "
    "füge ihn über das Menü des Programms ein.";
inline constexpr const char* paste_timeout_error =
    "Das Einfügen kam nicht zum Ende. Der Baustein liegt in der Zwischenablage – mit Strg+V fügst du ihn ein.";

// The tray menu's insert of a stored snippet, its fields filled; failures go
// to the page as `paste-error` and bring up the window. A snippet that asks
// for values brings up the window with the event `fill-fields` instead.
void paste_stored_snippet(App& app, const std::string& id);

} // namespace satzwerk
