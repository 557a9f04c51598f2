#pragma once

#include <string>
#include <vector>

namespace satzwerk
{

// A menu described as plain data; the shell turns it into a real menu.
struct MenuItem {
    enum class Kind { Action, Check, Submenu, Separator };

    Kind kind = Kind::Action;
    std::string id; // empty: clicks are never acted on
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::vector<MenuItem> children; // Submenu only

    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

using TrayMenu = std::vector<MenuItem>;

} // namespace satzwerk
