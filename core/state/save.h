#pragma once

#include "core/library/library.h"

#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

struct App;

// Copy the record under its lock, release it, write the file. Failures are
// swallowed: the next save tries again with the then current state.
void save_config(App& app);
void save_cache(App& app);

// Writes the cache file from a library not yet in the state (the sync pass's
// new one), so it is not copied first.
void save_cache(App& app, std::string_view version, const std::vector<Folder>& folders);

} // namespace satzwerk
