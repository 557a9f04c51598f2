#pragma once

#include "core/base/outcome.h"

#include <functional>
#include <string>

namespace satzwerk
{

struct App;

// At start-up: listens for the picker's combination (`pressed` runs on the
// back-end's thread) and takes the stored one, or the default. A combination
// that cannot be had only shows in the status; nothing else fails.
void start_hotkey(App& app, std::function<void()> pressed);

// Takes `text` ("" switches it off) in place of the current combination and
// stores it. When the combination is malformed or the desktop refuses it,
// the one before stays in force and the answer says why.
Outcome set_hotkey(App& app, const std::string& text);

} // namespace satzwerk
