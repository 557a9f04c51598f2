#pragma once

#include <string_view>

namespace satzwerk
{

struct App;

// A click on a tray menu item.
void handle_menu_event(App& app, std::string_view id);

} // namespace satzwerk
