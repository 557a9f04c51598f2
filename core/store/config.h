#pragma once

#include <optional>
#include <string>

namespace satzwerk
{

// The settings stored in config.json.
struct Config {
    std::string server;               // no surrounding blanks, no trailing "/"
    std::optional<std::string> token; // none while nobody is signed in
    bool pinned = false;
    bool autostart_initialized = false;
    // The picker's key combination as text, "" when switched off; none keeps
    // the default and leaves the member out of the file.
    std::optional<std::string> hotkey{};
    // The signed-in user's name as the server describes them, kept for the
    // field "Mein Name" while offline; none before it is known, and left out
    // of the file then.
    std::optional<std::string> user_name{};
    // Whether the server's last word on that user found them free to work
    // (no password change pending), and whether they administer the library:
    // the next start draws its view from it while it asks the server again.
    // Written only when set.
    bool user_checked = false;
    bool user_is_admin = false;
    // Whether abbreviations typed in other programs become their snippets;
    // written only when switched off.
    bool expand_abbreviations = true;

    friend bool operator==(const Config&, const Config&) = default;
};

} // namespace satzwerk
