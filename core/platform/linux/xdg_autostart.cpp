/*
 * Turns start at login on and off by writing or deleting one desktop entry, whose presence and
 * content are the only state. Nothing is cached, so is_enabled also sees changes made outside the
 * program.
 */
#include "core/platform/linux/xdg_autostart.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace satzwerk
{

XdgAutostart::XdgAutostart(std::filesystem::path autostart_folder, std::filesystem::path executable)
    : entry_(std::move(autostart_folder) / "team.velmora.satzwerk.desktop"), executable_(std::move(executable))
{
}

std::string desktop_exec_value(const std::string& executable)
{
    // Quoted argument rules first, then the escapes of a desktop-entry string.
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    // The second pass also doubles the backslashes added by the first: /opt/a$b becomes
    // "/opt/a\$b" and then "/opt/a\\$b". A percent sign is doubled because a single one starts a
    // field code in Exec.
    for (char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

Outcome XdgAutostart::enable()
{
    std::error_code ec;
    std::filesystem::create_directories(entry_.parent_path(), ec);
    if (ec)
        return Outcome::failure("Der Autostart-Ordner konnte nicht angelegt werden: " + ec.message());
    // Truncating replaces an existing entry whole, so a Hidden=true line in it disappears as well.
    std::ofstream out(entry_, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Satzwerk\n"
           "Comment=Textbausteine des Teams\n"
           "Exec="
        << desktop_exec_value(executable_.string())
        << "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
    out.close();
    // Tested after closing, because buffered data may fail to reach the disk only then.
    if (!out)
        return Outcome::failure("Der Autostart-Eintrag konnte nicht geschrieben werden.");
    return Outcome::success();
}

Outcome XdgAutostart::disable()
{
    std::error_code ec;
    // A missing file sets no error, so switching off twice succeeds.
    std::filesystem::remove(entry_, ec);
    if (ec)
        return Outcome::failure("Der Autostart-Eintrag konnte nicht entfernt werden: " + ec.message());
    return Outcome::success();
}

std::optional<bool> XdgAutostart::is_enabled()
{
    std::error_code ec;
    // A failed lookup is reported as unknown, not as off.
    if (!std::filesystem::exists(entry_, ec))
        return ec ? std::nullopt : std::optional<bool>(false);
    std::ifstream in(entry_, std::ios::binary);
    if (!in)
        return std::nullopt;
    // An entry switched off by the desktop's own settings counts as off.
    for (std::string line; std::getline(in, line);) {
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

} // namespace satzwerk
