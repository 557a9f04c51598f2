#pragma once

#include "core/base/outcome.h"

namespace satzwerk
{

struct App;

// The start-up step, run once on the main thread after the hidden main
// window exists. A failure ends the program with its cause.
Outcome run_startup(App& app);

} // namespace satzwerk
