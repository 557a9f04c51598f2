#pragma once

#include "core/library/library.h"
#include "core/tray/tray_menu.h"

#include <cstddef>
#include <string>
#include <vector>

namespace satzwerk
{

// What the tray menu is built from.
struct TrayState {
    std::vector<Folder> folders;
    bool has_token = false;
    bool pinned = false;
    std::string status; // sync status word
    bool autostart_on = false;
};

// A menu level with more entries than this shows them in parts of this many
// ("Einträge 1–500", …), each a submenu of its own: the shell makes a level's
// entries at once when it opens, and a few thousand would hold up the main
// thread for far longer than a click may take.
inline constexpr std::size_t kMenuEntriesPerLevel = 500;

TrayMenu build_tray_menu(const TrayState& state);

} // namespace satzwerk
