#pragma once

#include <optional>
#include <string>

// Why no desktop can be reached, in German; nothing when one can. Asked
// before Qt starts, because Qt ends the process when it finds no display.
std::optional<std::string> missing_display();
