#include "core/state/tray_refresh.h"

#include "core/state/app.h"

namespace satzwerk
{
namespace
{

// The folders with their snippets' ids, names and abbreviations only: the
// menu shows no more, and the texts of a large library are not copied on the
// main thread.
std::vector<Folder> outline(const std::vector<Folder>& folders)
{
    std::vector<Folder> copy;
    copy.reserve(folders.size());
    for (const Folder& folder : folders) {
        Folder& out = copy.emplace_back(Folder{folder.id, folder.name, {}, outline(folder.subfolders)});
        out.snippets.reserve(folder.snippets.size());
        for (const Snippet& snippet : folder.snippets)
            out.snippets.push_back(Snippet{snippet.id, snippet.name, {}, {}, snippet.abbreviation});
    }
    return copy;
}

} // namespace

TrayState current_tray_state(App& app)
{
    TrayState state;
    {
        std::lock_guard lock(app.state.library_lock);
        state.folders = outline(app.state.library.folders);
    }
    {
        std::lock_guard lock(app.state.settings_lock);
        state.has_token = app.state.config.token.has_value();
        state.pinned = app.state.config.pinned;
    }
    {
        std::lock_guard lock(app.state.status_lock);
        state.status = app.state.status;
    }
    state.autostart_on = app.autostart.is_enabled().value_or(false);
    return state;
}

void refresh_tray_menu(App& app)
{
    // Built here: for a large library the copy and the menu's records take
    // longer than the main thread may be held up. The number is taken before
    // the state is read, so a menu built from newer state is never replaced
    // by one that was built from older state and arrives later.
    const std::uint64_t number = ++app.state.tray_menus_built;
    std::shared_ptr<const TrayMenu> menu;
    try {
        menu = std::make_shared<const TrayMenu>(build_tray_menu(current_tray_state(app)));
    } catch (...) {
        return; // a menu that cannot be built (out of memory) leaves the previous one
    }
    app.desktop.run_on_main([&app, number, menu = std::move(menu)] {
        if (number < app.state.tray_menu_shown)
            return;
        app.state.tray_menu_shown = number;
        app.desktop.set_tray_menu(menu);
    });
}

} // namespace satzwerk
