#include "core/platform/services.h"
#include "core/platform/unavailable.h"
#include "core/platform/windows/registry_autostart.h"
#include "core/platform/windows/win32_foreground_watcher.h"
#include "core/platform/windows/win32_global_shortcut.h"
#include "core/platform/windows/win32_paste_keystroke.h"
#include "core/platform/windows/win32_typing_observer.h"

#include <windows.h>

namespace satzwerk::platform
{

Services make_services(const UserFolders&, const std::filesystem::path& executable)
{
    Services services;
    services.autostart = std::make_unique<RegistryAutostart>(executable.wstring());
    services.watcher = std::make_unique<Win32ForegroundWatcher>(GetCurrentProcessId());
    services.keystroke = std::make_unique<Win32PasteKeystroke>();
    services.shortcut = std::make_unique<Win32GlobalShortcut>();
    services.typing = std::make_unique<Win32TypingObserver>(GetCurrentProcessId());
    return services;
}

const char* name()
{
    return "windows";
}

} // namespace satzwerk::platform
