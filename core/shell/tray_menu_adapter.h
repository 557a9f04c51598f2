#pragma once

#include "core/tray/tray_menu.h"

#include <functional>
#include <memory>
#include <string>

class QMenu;

using MenuItemHandler = std::function<void(const std::string&)>;

// Fills `menu` from the description; a click on an item with an identifier
// calls `on_item` with it. Submenus are filled from the same description
// when they are first about to open, so a library of thousands of snippets
// costs the main thread only its top-level entries here.
void fill_qmenu(QMenu& menu, std::shared_ptr<const satzwerk::TrayMenu> items, const MenuItemHandler& on_item);
