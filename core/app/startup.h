#pragma once

#include "core/base/outcome.h"
#include "core/library/library.h"
#include "core/store/config.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace satzwerk
{

inline constexpr const char* tray_missing_notice =
    "Auf diesem Desktop gibt es keinen Infobereich für das Satzwerk-Symbol, darum bleibt das Fenster offen. "
    "Geschlossen holst du es mit dem Tastenkürzel oder einem erneuten Start von Satzwerk zurück.";

struct App;

// What the start-up step takes from the data folder; missing where a file is
// missing, unreadable or invalid.
struct SavedFiles {
    std::optional<Config> config;
    std::optional<Cache> cache;
    std::shared_ptr<const std::string> cache_text; // the cached folders' compact JSON text
};

// Reads config.json and library-cache.json. Touches nothing else, so it may
// run on another thread while the window is being built (the cached library
// can be megabytes of JSON).
SavedFiles read_saved_files(const std::optional<std::filesystem::path>& data_folder);

// The start-up step, run once on the main thread after the hidden main
// window exists, with the files read from `app.data_folder`. A failure ends
// the program with its cause.
Outcome run_startup(App& app, SavedFiles files);
Outcome run_startup(App& app);

} // namespace satzwerk
