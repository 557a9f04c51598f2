#include "core/commands/command_table.h"

#include <array>

namespace satzwerk
{
namespace
{

constexpr std::array<ArgumentRule, 0> no_args{};
constexpr std::array session_args{ArgumentRule{"server", ArgType::String},
                                  ArgumentRule{"token", ArgType::StringOrNull}};
constexpr std::array insert_args{ArgumentRule{"html", ArgType::String}, ArgumentRule{"text", ArgType::String}};
constexpr std::array copy_args{ArgumentRule{"html", ArgType::String}, ArgumentRule{"text", ArgType::String},
                               ArgumentRule{"plain", ArgType::Boolean}};
constexpr std::array on_args{ArgumentRule{"on", ArgType::Boolean}};

constexpr std::array commands{
    CommandSignature{"get_state", no_args},
    CommandSignature{"sync_now", no_args},
    CommandSignature{"set_session", session_args},
    CommandSignature{"insert_html", insert_args},
    CommandSignature{"copy_html", copy_args},
    CommandSignature{"set_pinned", on_args},
    CommandSignature{"get_autostart", no_args},
    CommandSignature{"set_autostart", on_args},
    CommandSignature{"hide_main", no_args},
    CommandSignature{"show_main_window", no_args},
    CommandSignature{"quit_app", no_args},
    CommandSignature{"read_old_mac_library", no_args},
    CommandSignature{"open_accessibility_settings", no_args},
};

} // namespace

const CommandSignature* find_command(std::string_view name)
{
    for (const CommandSignature& signature : commands) {
        if (signature.name == name)
            return &signature;
    }
    return nullptr;
}

} // namespace satzwerk
