#include "core/paste/paste.h"

#include "core/base/html_text.h"
#include "core/base/json_text.h"
#include "core/base/unicode_trim.h"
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

Outcome paste_snippet(App& app, const std::string& html, const std::string& text, bool from_window, bool pinned)
{
    if (Outcome written = write_clipboard(app, html, text, false); !written.ok())
        return written;
    if (from_window && !pinned)
        app.desktop.hide_main();
    if (app.keystroke.available()) {
        if (std::optional<WindowId> target = app.watcher.target())
            app.keystroke.paste_into(*target);
    }
    return Outcome::success();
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
    bool pinned;
    {
        std::lock_guard lock(app.state.settings_lock);
        pinned = app.state.config.pinned;
    }
    const Outcome pasted = paste_snippet(app, snippet->html, snippet->text, false, pinned);
    if (pasted.ok())
        return;
    app.desktop.emit_event("paste-error", dump_compact(pasted.error()));
    app.desktop.show_main();
}

} // namespace satzwerk
