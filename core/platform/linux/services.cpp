#include "core/platform/services.h"
#include "core/platform/linux/xdg_autostart.h"
#include "core/platform/unavailable.h"

namespace satzwerk::platform
{

// The X11 foreground watcher and the paste keystroke are not written yet:
// until they are, inserting puts the snippet on the clipboard and the user
// pastes it (CMake says so when configuring).
Services make_services(const UserFolders& folders, const std::filesystem::path& executable)
{
    Services services;
    if (folders.settings)
        services.autostart = std::make_unique<XdgAutostart>(*folders.settings / "autostart", executable);
    else
        services.autostart = std::make_unique<UnavailableAutostart>("Der Ordner für den Autostart ist unbekannt.");
    services.watcher = std::make_unique<UnavailableForegroundWatcher>();
    services.keystroke = std::make_unique<UnavailablePasteKeystroke>();
    return services;
}

const char* name()
{
    return "linux";
}

} // namespace satzwerk::platform
