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

// Writes the cache from its text in the written layout, so the sync pass can
// turn a large library into JSON once for both the page and the file.
void save_cache_text(App& app, const std::string& bytes);

} // namespace satzwerk
