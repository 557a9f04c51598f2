#include "core/commands/command_table.h"

#include <array>

namespace satzwerk
{
namespace
{

constexpr std::array<ArgSpec, 0> no_args{};
constexpr std::array session_args{ArgSpec{"server", ArgType::String}, ArgSpec{"token", ArgType::StringOrNull}};
constexpr std::array insert_args{ArgSpec{"html", ArgType::String}, ArgSpec{"text", ArgType::String}};
constexpr std::array copy_args{ArgSpec{"html", ArgType::String}, ArgSpec{"text", ArgType::String},
                               ArgSpec{"plain", ArgType::Boolean}};
constexpr std::array on_args{ArgSpec{"on", ArgType::Boolean}};

constexpr std::array commands{
    CommandSpec{"get_state", no_args},
    CommandSpec{"sync_now", no_args},
    CommandSpec{"set_session", session_args},
    CommandSpec{"insert_html", insert_args},
    CommandSpec{"copy_html", copy_args},
    CommandSpec{"set_pinned", on_args},
    CommandSpec{"get_autostart", no_args},
    CommandSpec{"set_autostart", on_args},
    CommandSpec{"hide_main", no_args},
    CommandSpec{"show_main_window", no_args},
    CommandSpec{"quit_app", no_args},
    CommandSpec{"read_old_mac_library", no_args},
    CommandSpec{"open_accessibility_settings", no_args},
};

} // namespace

const CommandSpec* find_command(std::string_view name)
{
    for (const CommandSpec& spec : commands) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

} // namespace satzwerk
