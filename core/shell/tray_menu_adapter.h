#pragma once

#include "core/tray/tray_menu.h"

#include <functional>
#include <string>

class QMenu;

// Fills `menu` from the description; a click on an item with an identifier
// calls `on_item` with it.
void fill_qmenu(QMenu& menu, const satzwerk::TrayMenu& items, const std::function<void(const std::string&)>& on_item);
