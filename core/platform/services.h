#pragma once

#include "core/platform/autostart.h"
#include "core/platform/foreground_watcher.h"
#include "core/platform/global_shortcut.h"
#include "core/platform/paste_keystroke.h"
#include "core/platform/typing_observer.h"
#include "core/platform/user_folders.h"

#include <filesystem>
#include <memory>

namespace satzwerk::platform
{

// The back-ends of this build's platform (chosen once in CMake). The
// clipboard is not among them: it belongs to the desktop shell.
struct Services {
    std::unique_ptr<Autostart> autostart;
    std::unique_ptr<ForegroundWatcher> watcher;
    std::unique_ptr<PasteKeystroke> keystroke;
    std::unique_ptr<GlobalShortcut> shortcut;
    std::unique_ptr<TypingObserver> typing;
};

Services make_services(const UserFolders& folders, const std::filesystem::path& executable);

// The platform as the page knows it: "linux" or "windows".
const char* name();

} // namespace satzwerk::platform
