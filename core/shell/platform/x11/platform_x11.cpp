/*
 * Supplies the Linux side of the platform functions. Autostart depends on whether XdgAutostart
 * reports a default folder; without one the caller still gets an object, not null, and its calls
 * report the failure.
 */
#include "core/shell/platform/clipboard_paste.h"
#include "core/shell/platform/platform.h"
#include "core/window/autostart_xdg.h"

namespace
{

// Without a home folder the entry cannot be placed; every request then fails.
class UnavailableAutostart : public satzwerk::Autostart
{
public:
    std::string enable() override { return "Der Ordner für den Autostart ist unbekannt."; }
    std::string disable() override { return enable(); }
    // Neither on nor off: the state cannot be told without the folder.
    std::optional<bool> is_enabled() override { return std::nullopt; }
};

} // namespace

std::unique_ptr<satzwerk::Autostart> make_autostart(const QString& executable)
{
    if (std::optional<std::filesystem::path> folder = satzwerk::XdgAutostart::default_folder())
        return std::make_unique<satzwerk::XdgAutostart>(*folder, executable.toStdString());
    return std::make_unique<UnavailableAutostart>();
}

std::unique_ptr<satzwerk::PasteBackend> make_paste_backend()
{
    return std::make_unique<ClipboardPaste>();
}

const char* platform_name()
{
    return "linux";
}
