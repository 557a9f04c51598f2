/*
 * Writes the configuration and the library cache to the data folder, working from a copy so that a
 * slow disk does not hold the record's lock. Without a data folder nothing is written.
 */
#include "core/state/save.h"

#include "core/state/app.h"
#include "core/store/files.h"

namespace satzwerk
{
namespace
{

// Copies `record` under `lock`, releases it, then writes the copy.
template <class Record>
void save(App& app, std::mutex& lock, const Record& record, bool (*store)(const std::filesystem::path&, const Record&))
{
    Record copy;
    {
        std::lock_guard guard(lock);
        copy = record;
    }
    if (app.data_folder)
        store(*app.data_folder, copy);
}

} // namespace

void save_config(App& app)
{
    save(app, app.state.settings_lock, app.state.config, store_config);
}

void save_cache(App& app)
{
    save(app, app.state.library_lock, app.state.library, store_cache);
}

// Takes no lock: the caller must keep version and folders unchanged during the call.
void save_cache(App& app, std::string_view version, const std::vector<Folder>& folders)
{
    if (app.data_folder)
        store_cache(*app.data_folder, version, folders);
}

} // namespace satzwerk
