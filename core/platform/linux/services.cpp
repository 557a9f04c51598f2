#include "core/platform/services.h"
#include "core/platform/linux/desktop_session.h"
#include "core/platform/linux/x11_foreground_watcher.h"
#include "core/platform/linux/x11_global_shortcut.h"
#include "core/platform/linux/x11_paste_keystroke.h"
#include "core/platform/linux/x11_typing_observer.h"
#include "core/platform/linux/xdg_autostart.h"
#include "core/platform/unavailable.h"

#include <unistd.h>

namespace satzwerk::platform
{

Services make_services(const UserFolders& folders, const std::filesystem::path& executable)
{
    Services services;
    if (folders.settings)
        services.autostart = std::make_unique<XdgAutostart>(*folders.settings / "autostart", executable);
    else
        services.autostart = std::make_unique<UnavailableAutostart>("Der Ordner für den Autostart ist unbekannt.");
    // In a Wayland session the program reaches only other XWayland windows,
    // if any: inserting leaves the snippet on the clipboard there.
    if (is_wayland_session()) {
        services.watcher = std::make_unique<UnavailableForegroundWatcher>();
        services.keystroke = std::make_unique<UnavailablePasteKeystroke>();
        services.shortcut = std::make_unique<UnavailableGlobalShortcut>();
        services.typing = std::make_unique<UnavailableTypingObserver>(
            "In einer Wayland-Sitzung kann Satzwerk Kürzel beim Tippen nicht ersetzen.");
    } else {
        services.watcher = std::make_unique<X11ForegroundWatcher>(static_cast<std::uint64_t>(getpid()));
        services.keystroke = std::make_unique<X11PasteKeystroke>();
        services.shortcut = std::make_unique<X11GlobalShortcut>();
        services.typing = std::make_unique<X11TypingObserver>(static_cast<std::uint64_t>(getpid()));
    }
    return services;
}

const char* name()
{
    return "linux";
}

} // namespace satzwerk::platform
