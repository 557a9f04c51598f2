#pragma once

#include "core/library/library.h"
#include "core/state/sync_wakeup.h"
#include "core/store/config.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace satzwerk
{

// The core's one shared state. Each member has its own lock; a lock is held
// only to copy or replace a value, never two at once, and never across a
// file write, a network exchange, an event or a window change.
struct AppState {
    explicit AppState(std::string default_server) { config.server = std::move(default_server); }

    std::mutex settings_lock;
    Config config;

    std::mutex library_lock;
    Cache library;
    // The compact JSON text of `library.folders`, made where a new library
    // is made (the sync thread, the start-up's reading thread), so the page's
    // state is answered without writing a large library on the main thread;
    // null until made. Replaced together with `library`.
    std::shared_ptr<const std::string> library_text;

    std::mutex status_lock;
    std::string status;

    SyncWakeup sync_wakeup;

    // Tray menus are built on the thread that asks and shown on the main
    // thread in the order they were begun.
    std::atomic<std::uint64_t> tray_menus_built{0};
    std::uint64_t tray_menu_shown = 0; // main thread only
};

} // namespace satzwerk
