/*
 * Turns the tray state into a tree of menu entries, without touching the state. Folders become
 * submenus recursively, each level is split into numbered parts when it is too long, and the
 * result goes between the notices about sign-in or connection and the fixed commands. Entries that
 * can be chosen carry an id such as "open" or "snip:" plus the snippet's id; notices that only
 * inform are disabled and have an empty id.
 */
#include "core/tray/build_tray_menu.h"

#include <algorithm>
#include <iterator>

namespace satzwerk
{
namespace
{

// In menu labels a single "&" commonly marks the access key and is not shown, so "R&D" becomes
// "R&&D" to appear as written.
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

// Entries [first, end) of a level, in parts of `part_size` entries each
// when they are more than a level holds; labels count the level's entries.
std::vector<MenuItem> parts_of(std::vector<MenuItem>& entries, std::size_t first, std::size_t end,
                               std::size_t part_size)
{
    std::vector<MenuItem> out;
    if (end - first <= kMenuEntriesPerLevel) {
        // The entries are moved out, so the caller's vector holds only emptied ones afterwards.
        // The ranges of sibling parts do not overlap, so no entry is taken twice.
        out.assign(std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(first)),
                   std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(end)));
        return out;
    }
    for (std::size_t at = first; at < end; at += part_size) {
        const std::size_t last = std::min(end, at + part_size);
        // `at` counts from zero and `last` is exclusive, hence the + 1 on the first number only.
        // Both index the whole level, so nested parts keep its numbering.
        MenuItem part{MenuItem::Kind::Submenu,
                      {},
                      "Eintr\u00e4ge " + std::to_string(at + 1) + "\u2013" + std::to_string(last),
                      true,
                      false,
                      {}};
        part.children = parts_of(entries, at, last, part_size / kMenuEntriesPerLevel);
        out.push_back(std::move(part));
    }
    return out;
}

// A level of more than kMenuEntriesPerLevel entries in parts, and in parts of
// parts where even the parts would be too many.
std::vector<MenuItem> in_parts(std::vector<MenuItem> entries)
{
    if (entries.size() <= kMenuEntriesPerLevel)
        return entries;
    // Grows the part size by whole powers of the limit until the number of parts, rounded up, fits
    // on one level. With a limit of 10, 250 entries would give 25 parts of 10, so the size becomes
    // 100: parts 1–100, 101–200 and 201–250, each split again into tens. The limit must be above
    // 1, or the size would never grow.
    std::size_t part_size = kMenuEntriesPerLevel;
    while ((entries.size() + part_size - 1) / part_size > kMenuEntriesPerLevel)
        part_size *= kMenuEntriesPerLevel;
    return parts_of(entries, 0, entries.size(), part_size);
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
    // Splitting comes last, so subfolders, separator and snippets count together towards the
    // limit.
    menu.children = in_parts(std::move(menu.children));
    return menu;
}

} // namespace

TrayMenu build_tray_menu(const TrayState& state)
{
    TrayMenu menu;
    if (!state.has_token) {
        menu.push_back(action("open", "Anmelden \u2026"));
    } else {
        // At most one of these notices appears; a sign-in or password problem takes precedence
        // over the empty library. Folders already held are still listed below it.
        if (state.status == "auth")
            menu.push_back(action("open", "Anmelden \u2026"));
        else if (state.status == "password")
            menu.push_back(action("open", "Bitte Passwort \u00e4ndern \u2026"));
        else if (state.folders.empty())
            menu.push_back(action({}, "Noch keine Bausteine freigegeben", false));

        std::vector<MenuItem> folders;
        folders.reserve(state.folders.size());
        for (const Folder& folder : state.folders)
            folders.push_back(folder_submenu(folder));
        // Only the folders are split, so the notices and commands stay directly reachable on the
        // top level, in addition to the limit.
        for (MenuItem& entry : in_parts(std::move(folders)))
            menu.push_back(std::move(entry));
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
