#pragma once

#include <string>
#include <string_view>

namespace satzwerk
{

struct App;

// Copy the record under its lock, release it, write the file. Failures are
// swallowed: the next save tries again with the then current state.
void save_config(App& app);
void save_cache(App& app);

// Writes the cache from a library already in compact JSON text (the folder
// list as the synchronisation sends it to the page), so a large library is
// serialised once per pass, not once per use.
void save_cache_text(App& app, const std::string& version, std::string_view folders_json);

} // namespace satzwerk
