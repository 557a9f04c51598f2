#pragma once

#include <string>

namespace satzwerk
{

// The picker's key combination as it stands. Main thread only.
struct ShortcutStatus {
    std::string text;    // the combination asked for: stored or default; "" when switched off
    bool active = false; // the desktop gave it to the program
    std::string reason;  // why not, when it is asked for and not active
};

} // namespace satzwerk
