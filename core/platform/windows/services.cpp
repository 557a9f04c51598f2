#include "core/platform/services.h"
#include "core/platform/unavailable.h"
#include "core/platform/windows/registry_autostart.h"

namespace satzwerk::platform
{

// The foreground watcher and the paste keystroke for Windows are not written
// yet (CMake says so when configuring).
Services make_services(const UserFolders&, const std::filesystem::path& executable)
{
    Services services;
    services.autostart = std::make_unique<RegistryAutostart>(executable.wstring());
    services.watcher = std::make_unique<UnavailableForegroundWatcher>();
    services.keystroke = std::make_unique<UnavailablePasteKeystroke>();
    return services;
}

const char* name()
{
    return "windows";
}

} // namespace satzwerk::platform
