#include "core/paste/paste.h"

#include "core/base/html_text.h"
#include "core/base/json_text.h"
#include "core/base/unicode_trim.h"
#include "core/paste/fill_insert.h"
#include "core/state/app.h"

namespace satzwerk
{
namespace
{

void replace_all(std::string& s, std::string_view from, std::string_view to)
{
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
        source = escape_html(text);
        replace_all(source, "\r\n", "\n");
        replace_all(source, "\n", "<br>");
    }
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

namespace
{

Outcome run_insert(App& app, const InsertRequest& request);

void report_failed_insert(App& app, const std::string& error)
{
    app.desktop.emit_event("paste-error", dump_compact(error));
    app.desktop.show_main();
}

// After a paste has sent its keystroke: the inserts that waited meanwhile, in order.
void run_waiting_inserts(App& app)
{
    while (std::optional<InsertRequest> next = app.inserts.paste_finished()) {
        const Outcome inserted = run_insert(app, *next);
        if (inserted.ok())
            return;
        report_failed_insert(app, inserted.error());
    }
}

// Where keystrokes cannot reach the user's application the snippet waits on
// the clipboard; the first time, the window comes up and the page says so.
void leave_for_manual_paste(App& app, const InsertRequest& request)
{
    if (app.inserts.take_manual_paste_notice()) {
        app.desktop.emit_event("paste-hint", dump_compact(manual_paste_notice));
        app.desktop.show_main();
        return;
    }
    if (request.from_window && !request.pinned)
        app.desktop.hide_main();
}

Outcome run_insert(App& app, const InsertRequest& request)
{
    if (Outcome written = write_clipboard(app, request.html, request.text, false); !written.ok())
        return written;
    if (!app.keystroke.available()) {
        leave_for_manual_paste(app, request);
        return Outcome::success();
    }
    if (request.from_window && !request.pinned)
        app.desktop.hide_main();
    app.inserts.paste_started();
    const bool started = app.keystroke.paste_into(app.watcher.target(), request.caret_back, [&app] {
        app.desktop.run_on_main([&app] { run_waiting_inserts(app); });
    });
    if (!started) {
        app.inserts.paste_finished();
        return Outcome::failure("Das Einfügen konnte nicht gestartet werden.");
    }
    return Outcome::success();
}

} // namespace

Outcome paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned,
                      std::size_t caret_back)
{
    InsertRequest request{html, text, from_window, pinned, caret_back};
    if (app.inserts.hold(request))
        return Outcome::success();
    return run_insert(app, request);
}

void paste_stored_snippet(App& app, const std::string& id)
{
    std::optional<Snippet> snippet;
    {
        std::lock_guard lock(app.state.library_lock);
        snippet = find_snippet(app.state.library.folders, id);
    }
    if (!snippet)
        return;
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
