/*
 * Writes the current settings or library to the data folder from a copy made under the matching
 * lock, so disk access does not hold the lock; without a data folder nothing is written.
 */
#include "core/store/save.h"

#include "core/app/app.h"
#include "core/store/files.h"

namespace satzwerk
{

void save_config(App& app)
{
    Config copy;
    {
        std::lock_guard lock(app.state.settings_lock);
        copy = app.state.config;
    }
    if (app.data_folder)
        store_config(*app.data_folder, copy);
}

void save_cache(App& app)
{
    Cache copy;
    {
        std::lock_guard lock(app.state.library_lock);
        copy = app.state.library;
    }
    if (app.data_folder)
        store_cache(*app.data_folder, copy);
}

} // namespace satzwerk
