/*
 * Supplies the Windows side of the platform functions: autostart through RegistryAutostart, which
 * gets the executable as a wide string, and pasting through ClipboardPaste.
 */
#include "core/shell/platform/clipboard_paste.h"
#include "core/shell/platform/platform.h"
#include "core/window/autostart_win32.h"

std::unique_ptr<satzwerk::Autostart> make_autostart(const QString& executable)
{
    return std::make_unique<satzwerk::RegistryAutostart>(executable.toStdWString());
}

std::unique_ptr<satzwerk::PasteBackend> make_paste_backend()
{
    return std::make_unique<ClipboardPaste>();
}

const char* platform_name()
{
    return "windows";
}
