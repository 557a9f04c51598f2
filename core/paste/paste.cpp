#include "core/paste/paste.h"

#include "core/base/html_text.h"
#include "core/base/json_text.h"
#include "core/base/unicode_trim.h"
#include "core/paste/fill_insert.h"
#include "core/state/app.h"

#include <atomic>
#include <memory>

namespace satzwerk
{
namespace
{

void replace_all(std::string& s, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again. A newline at 3 turned into the four-character break continues at 7. `from`
    // must not be empty, or the loop would not end.
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

} // namespace

std::string clipboard_fragment(const std::string& html, const std::string& text)
{
    std::string source;
    if (!trim_unicode_space(html).empty()) {
        source = html;
    } else {
        // Escaping comes first, since it would otherwise turn the inserted break tags into visible
        // text. CR LF is reduced to LF before the breaks go in, so that no stray CR stays behind.
        source = escape_html(text);
        replace_all(source, "\r\n", "\n");
        replace_all(source, "\n", "<br>");
    }
    // Just the bare tags match; one that already has attributes keeps them and gets no second
    // style.
    replace_all(source, "<b>", "<b style=\"font-weight:bold\">");
    replace_all(source, "<i>", "<i style=\"font-style:italic\">");
    replace_all(source, "<u>", "<u style=\"text-decoration:underline\">");
    return "<div>" + source + "</div>";
}

Outcome write_clipboard(App& app, const std::string& html, const std::string& text, bool plain)
{
    if (plain)
        return app.clipboard.write(text, nullptr);
    const std::string fragment = clipboard_fragment(html, text);
    return app.clipboard.write(text, &fragment);
}

void report_failed_insert(App& app, const std::string& error)
{
    app.desktop.emit_event("paste-error", dump_compact(error));
    app.desktop.show_main();
}

namespace
{

Outcome run_request(App& app, const InsertRequest& request);

void show_hint(App& app, const char* notice)
{
    app.desktop.emit_event("paste-hint", dump_compact(notice));
    app.desktop.show_main();
}

// The requests that waited, in order, until one starts a paste again; then
// what waited for all inserts to end.
void run_waiting_requests(App& app)
{
    // A copy or a failed request starts no paste, so the loop goes straight on to the next one. A
    // failure is reported here because the caller was already told success when the request was
    // queued.
    while (std::optional<InsertRequest> next = app.inserts.next()) {
        if (const Outcome done = run_request(app, *next); !done.ok())
            report_failed_insert(app, done.error());
    }
    if (const std::function<void()> task = app.inserts.take_idle_task())
        task();
}

void paste_ended(App& app, std::uint64_t ticket, std::optional<PasteResult> result)
{
    if (!app.inserts.paste_ended(ticket))
        return; // given up before
    // The keyboard observer reports our own keys a little later than they went out.
    app.inserts.settling_started();
    app.desktop.run_on_main_after(own_keys_settle, [&app] { app.inserts.settling_ended(); });
    app.shortcut.hold_keys_after_press(true);
    if (!result)
        report_failed_insert(app, paste_timeout_error);
    else if (*result == PasteResult::not_activated)
        show_hint(app, not_activated_notice);
    else if (*result == PasteResult::target_elevated)
        show_hint(app, elevated_target_notice);
    else if (*result == PasteResult::no_paste_key)
        show_hint(app, no_paste_key_notice);
    run_waiting_requests(app);
}

// Where keystrokes cannot reach the user's application the snippet waits on
// the clipboard; the first time, the window comes up and the page says so.
void leave_for_manual_paste(App& app, const InsertRequest& request)
{
    if (app.inserts.take_manual_paste_notice()) {
        show_hint(app, manual_paste_notice);
        // The window has just come up to show the hint, so the hiding below must not follow.
        return;
    }
    if (request.from_window && !request.pinned)
        app.desktop.hide_main();
}

Outcome run_request(App& app, const InsertRequest& request)
{
    const bool plain = request.copy_only && request.plain;
    if (Outcome written = write_clipboard(app, request.html, request.text, plain); !written.ok())
        return written;
    if (request.copy_only)
        return Outcome::success();
    if (!app.keystroke.available()) {
        leave_for_manual_paste(app, request);
        return Outcome::success();
    }
    // Asked before our window hides: the window manager then makes another
    // window active, which need not be the one the user worked in.
    const std::optional<WindowId> target = request.into ? request.into : app.watcher.target();
    if (request.from_window && !request.pinned)
        app.desktop.hide_main();
    // The paste combination would be caught as keys typed after the picker's.
    app.shortcut.hold_keys_after_press(false);
    app.shortcut.release_held_keys(HeldKeys::hand_back);
    const std::uint64_t ticket = app.inserts.paste_started();
    auto given_up = std::make_shared<std::atomic<bool>>(false);
    const bool started = app.keystroke.paste_into(target, request.keys, given_up, [&app, ticket](PasteResult result) {
        app.desktop.run_on_main([&app, ticket, result] { paste_ended(app, ticket, result); });
    });
    if (!started) {
        app.inserts.paste_ended(ticket);
        app.shortcut.hold_keys_after_press(true);
        return Outcome::failure("Das Einfügen konnte nicht gestartet werden.");
    }
    // A paste thread that never comes back (a display that stopped answering)
    // must not hold up every later insert, nor type into the next one.
    app.desktop.run_on_main_after(paste_bound, [&app, ticket, given_up] {
        given_up->store(true);
        paste_ended(app, ticket, std::nullopt);
    });
    return Outcome::success();
}

} // namespace

Outcome queue_or_run(App& app, InsertRequest request)
{
    // A held request answers success although nothing has been written yet; its real outcome shows
    // up in run_waiting_requests.
    if (app.inserts.hold(request))
        return Outcome::success();
    return run_request(app, request);
}

Outcome paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned,
                      std::size_t caret_back)
{
    return queue_or_run(app, InsertRequest{.html = html,
                                           .text = text,
                                           .from_window = from_window,
                                           .pinned = pinned,
                                           .keys = PasteKeys{.caret_back = caret_back}});
}

Outcome copy_snippet(App& app, const std::string& html, const std::string& text, bool plain)
{
    return queue_or_run(app, InsertRequest{.html = html, .text = text, .copy_only = true, .plain = plain});
}

void paste_stored_snippet(App& app, const std::string& id)
{
    // The snippet is copied out under the lock, so the library may change while it is filled and
    // pasted. An id that is no longer there ends the insert quietly.
    std::optional<Snippet> snippet;
    {
        std::lock_guard lock(app.state.library_lock);
        snippet = find_snippet(app.state.library.folders, id);
    }
    if (!snippet)
        return;
    // With values still to be asked for, nothing is put on the clipboard yet; the page takes over
    // from here.
    if (std::vector<Field> asked = asked_fields(snippet->html, snippet->text); !asked.empty()) {
        ask_for_fields(app, *snippet, asked);
        return;
    }
    const FilledSnippet filled = fill_fields(snippet->html, snippet->text, fill_context_now(app, {}));
    bool pinned;
    {
        std::lock_guard lock(app.state.settings_lock);
        pinned = app.state.config.pinned;
    }
    if (const Outcome pasted =
            paste_snippet(app, filled.html, filled.text, false, pinned, filled.caret_back.value_or(0));
        !pasted.ok())
        report_failed_insert(app, pasted.error());
}

} // namespace satzwerk
