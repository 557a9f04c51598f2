#pragma once

#include "core/library/library.h"
#include "core/tray/tray_menu.h"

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

TrayMenu build_tray_menu(const TrayState& state);

} // namespace satzwerk
