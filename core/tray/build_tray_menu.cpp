#include "core/tray/build_tray_menu.h"

namespace satzwerk
{
namespace
{

std::string double_ampersands(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// The name, and after a tab the abbreviation: menus show what follows a tab
// in their column for key combinations, right beside the name.
std::string snippet_label(const Snippet& snippet)
{
    if (snippet.abbreviation.empty())
        return double_ampersands(snippet.name);
    return double_ampersands(snippet.name) + '\t' + double_ampersands(snippet.abbreviation);
}

MenuItem action(std::string id, std::string label, bool enabled = true)
{
    return {MenuItem::Kind::Action, std::move(id), std::move(label), enabled, false, {}};
}

MenuItem check(std::string id, std::string label, bool checked)
{
    return {MenuItem::Kind::Check, std::move(id), std::move(label), true, checked, {}};
}

MenuItem separator()
{
    return {MenuItem::Kind::Separator, {}, {}, true, false, {}};
}

MenuItem folder_submenu(const Folder& folder)
{
    MenuItem menu{MenuItem::Kind::Submenu, {}, double_ampersands(folder.name), true, false, {}};
    for (const Folder& sub : folder.subfolders)
        menu.children.push_back(folder_submenu(sub));
    if (!folder.subfolders.empty() && !folder.snippets.empty())
        menu.children.push_back(separator());
    for (const Snippet& snippet : folder.snippets)
        menu.children.push_back(action("snip:" + snippet.id, snippet_label(snippet)));
    if (folder.subfolders.empty() && folder.snippets.empty())
        menu.children.push_back(action({}, "(leer)", false));
    return menu;
}

} // namespace

TrayMenu build_tray_menu(const TrayState& state)
{
    TrayMenu menu;
    if (!state.has_token) {
        menu.push_back(action("open", "Anmelden \u2026"));
    } else {
        if (state.status == "auth")
            menu.push_back(action("open", "Anmelden \u2026"));
        else if (state.status == "password")
            menu.push_back(action("open", "Bitte Passwort \u00e4ndern \u2026"));
        else if (state.folders.empty())
            menu.push_back(action({}, "Noch keine Bausteine freigegeben", false));

        for (const Folder& folder : state.folders)
            menu.push_back(folder_submenu(folder));
        if (state.status == "offline")
            menu.push_back(action({}, "\u26a0 Keine Verbindung zum Server", false));
    }

    menu.push_back(separator());
    menu.push_back(action("open", "Fenster \u00f6ffnen"));
    menu.push_back(check("pin", "Fenster oben anpinnen", state.pinned));
    menu.push_back(action("refresh", "Aktualisieren"));
    menu.push_back(separator());
    menu.push_back(check("autostart", "Beim Anmelden starten", state.autostart_on));
    menu.push_back(action("quit", "Beenden"));
    return menu;
}

} // namespace satzwerk
