#pragma once

#include "core/platform/autostart.h"
#include "core/platform/clipboard.h"
#include "core/platform/foreground_watcher.h"
#include "core/platform/global_shortcut.h"
#include "core/platform/paste_keystroke.h"
#include "core/platform/typing_observer.h"
#include "core/state/app_state.h"
#include "core/state/desktop.h"
#include "core/state/expansion_state.h"
#include "core/state/insert_queue.h"
#include "core/state/shortcut_status.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace satzwerk
{

// The application handle: the shared state and the services the core uses.
// Everything here outlives the event loop.
struct App {
    AppState& state;
    Desktop& desktop;
    Autostart& autostart;
    Clipboard& clipboard;
    ForegroundWatcher& watcher;
    PasteKeystroke& keystroke;
    InsertQueue& inserts; // main thread only
    GlobalShortcut& shortcut;
    ShortcutStatus& shortcut_status; // main thread only
    TypingObserver& typing;
    ExpansionState& expansion; // main thread only
    std::string default_server;
    std::optional<std::filesystem::path> data_folder; // none: writes fail silently
    std::optional<std::filesystem::path> home_folder; // none: old Mac library cannot be found
    std::string platform;                             // "linux" or "windows" for the page
    std::function<void(App&)> start_sync_loop;        // detached; first pass at once
    std::string notice; // a line the page shows from the start (no system tray); main thread only
};

} // namespace satzwerk
