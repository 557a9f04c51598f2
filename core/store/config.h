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

    friend bool operator==(const Config&, const Config&) = default;
};

} // namespace satzwerk
