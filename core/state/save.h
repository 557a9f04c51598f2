#pragma once

namespace satzwerk
{

struct App;

// Copy the record under its lock, release it, write the file. Failures are
// swallowed: the next save tries again with the then current state.
void save_config(App& app);
void save_cache(App& app);

} // namespace satzwerk
