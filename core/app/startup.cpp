#include "core/app/startup.h"

#include "core/app/picker.h"
#include "core/library/library_text.h"
#include "core/paste/expand.h"
#include "core/settings/expansion.h"
#include "core/settings/hotkey.h"
#include "core/state/app.h"
#include "core/state/save.h"
#include "core/state/tray_refresh.h"
#include "core/store/files.h"

namespace satzwerk
{
namespace
{

void take_files(App& app, SavedFiles files)
{
    if (files.config) {
        std::lock_guard lock(app.state.settings_lock);
        app.state.config = std::move(*files.config);
    }
    if (files.cache) {
        std::lock_guard lock(app.state.library_lock);
        app.state.library = std::move(*files.cache);
        app.state.library_text = std::move(files.cache_text);
    }
}

void apply_first_run_autostart(App& app)
{
    {
        std::lock_guard lock(app.state.settings_lock);
        if (app.state.config.autostart_initialized)
            return;
    }
    (void)app.autostart.enable(); // a failure is not retried
    {
        std::lock_guard lock(app.state.settings_lock);
        app.state.config.autostart_initialized = true;
    }
    save_config(app);
}

} // namespace

SavedFiles read_saved_files(const std::optional<std::filesystem::path>& data_folder)
{
    if (!data_folder)
        return {};
    SavedFiles files{load_config(*data_folder), load_cache(*data_folder), nullptr};
    if (files.cache)
        files.cache_text = std::make_shared<const std::string>(folders_text(files.cache->folders));
    return files;
}

Outcome run_startup(App& app)
{
    return run_startup(app, read_saved_files(app.data_folder));
}

Outcome run_startup(App& app, SavedFiles files)
{
    take_files(app, std::move(files));
    apply_first_run_autostart(app);

    // Without a watcher on this desktop inserting stops at the clipboard;
    // one that exists but cannot start is a broken installation.
    if (app.watcher.available() && !app.watcher.start().ok())
        return Outcome::failure("Die Überwachung des aktiven Fensters konnte nicht gestartet werden.");

    // A combination another program holds costs only the picker.
    start_hotkey(app, [&app] { app.desktop.run_on_main([&app] { open_picker(app); }); });
    // The observer's thread only copies the key and goes back to watching.
    // Setting it up (the keyboard's map, the compose table) and building the
    // tray menu wait until the page has loaded: the main thread is the web
    // view's until then.
    app.desktop.after_page_load([&app] {
        start_expansion(app, [&app](const TypedInput& input) {
            app.desktop.run_on_main([&app, input] { take_typed_key(app, input); });
        });
    });

    if (Outcome tray = app.desktop.create_tray([&app] { return build_tray_menu(current_tray_state(app)); }); !tray.ok())
        return tray;
    // Without a tray the icon would be the only way to the program: the
    // window stays in sight and says how to get it back.
    const bool tray_missing = !app.desktop.has_system_tray();
    if (tray_missing)
        app.notice = tray_missing_notice;

    bool pinned;
    bool signed_in;
    {
        std::lock_guard lock(app.state.settings_lock);
        pinned = app.state.config.pinned;
        signed_in = app.state.config.token.has_value();
    }
    app.desktop.set_always_on_top(pinned);
    if (!signed_in || pinned || tray_missing)
        app.desktop.show_main();

    // The synchronisation starts once the page has loaded as well. Its thread
    // first loads libcurl (and the libraries that pulls in) and asks the
    // server; started at once, that held up the web view's first request by
    // some 8 ms.
    if (app.start_sync_loop)
        app.desktop.after_page_load([&app] { app.start_sync_loop(app); });
    return Outcome::success();
}

} // namespace satzwerk
