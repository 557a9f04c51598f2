#pragma once

#include <string>

namespace satzwerk
{

struct App;

// The start-up step, run once on the main thread after the hidden main
// window exists. Empty text on success, else the cause (the program ends).
std::string run_startup(App& app);

} // namespace satzwerk
