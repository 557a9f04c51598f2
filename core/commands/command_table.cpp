#include "core/commands/command_table.h"

#include "core/paste/paste.h"
#include "core/settings/expansion.h"
#include "core/settings/hotkey.h"
#include "core/settings/settings.h"
#include "core/state/app.h"

#include <array>

namespace satzwerk
{
namespace
{

using Json = nlohmann::json;

constexpr std::array<ArgumentRule, 0> no_args{};
constexpr std::array session_args{ArgumentRule{"server", ArgType::String},
                                  ArgumentRule{"token", ArgType::StringOrNull}};
constexpr std::array insert_args{ArgumentRule{"html", ArgType::String}, ArgumentRule{"text", ArgType::String},
                                 ArgumentRule{"values", ArgType::TextMap},
                                 ArgumentRule{"expansion", ArgType::StringOrNull}};
constexpr std::array copy_args{ArgumentRule{"html", ArgType::String}, ArgumentRule{"text", ArgType::String},
                               ArgumentRule{"plain", ArgType::Boolean}, ArgumentRule{"values", ArgType::TextMap}};
constexpr std::array user_args{ArgumentRule{"name", ArgType::String}, ArgumentRule{"isAdmin", ArgType::Boolean},
                               ArgumentRule{"mustChangePassword", ArgType::Boolean}};
constexpr std::array on_args{ArgumentRule{"on", ArgType::Boolean}};
constexpr std::array hotkey_args{ArgumentRule{"hotkey", ArgType::String}};

// A missing key and a null both give nullopt. The test for the key comes first, because operator[]
// on a constant object requires that the key exists.
std::optional<std::string> optional_string(const Json& args, const char* key)
{
    if (!args.contains(key) || args[key].is_null())
        return std::nullopt;
    return args[key].get<std::string>();
}

// The picker's combination for the page: the text ("" when off), whether the
// desktop gave it to the program and, when not, why.
nlohmann::ordered_json hotkey_state(const App& app)
{
    const ShortcutStatus& status = app.shortcut_status;
    // A list of pairs that each begin with a text becomes a JSON object; ordered_json keeps the
    // members in this order.
    return {{"hotkey", status.text},
            {"default", default_shortcut_text},
            {"active", status.active},
            {"reason", status.reason}};
}

constexpr std::array commands{
    Command{"get_state", no_args, [](App& app, const Json&) { return CommandResult::done_text(get_state(app)); }},
    // What the page's first screen needs; it asks for the whole state next.
    Command{"get_state_outline", no_args,
            [](App& app, const Json&) { return CommandResult::done_text(get_state(app, LibraryPart::outline)); }},
    Command{"sync_now", no_args,
            [](App& app, const Json&) {
                app.state.sync_wakeup.raise();
                return CommandResult::done();
            }},
    Command{"set_session", session_args,
            [](App& app, const Json& args) {
                set_session(app, args["server"].get<std::string>(), optional_string(args, "token"));
                return CommandResult::done();
            }},
    Command{"insert_html", insert_args, [](App& app, const Json& args) { return insert_or_copy(app, args, {}); }},
    Command{"copy_html", copy_args,
            [](App& app, const Json& args) { return insert_or_copy(app, args, args["plain"].get<bool>()); }},
    Command{"remember_user", user_args,
            [](App& app, const Json& args) {
                remember_user(app, args["name"].get<std::string>(), args["isAdmin"].get<bool>(),
                              args["mustChangePassword"].get<bool>());
                return CommandResult::done();
            }},
    Command{"set_pinned", on_args,
            [](App& app, const Json& args) {
                set_pinned(app, args["on"].get<bool>());
                return CommandResult::done();
            }},
    Command{"get_autostart", no_args,
            [](App& app, const Json&) { return CommandResult::done(app.autostart.is_enabled().value_or(false)); }},
    Command{"set_autostart", on_args,
            [](App& app, const Json& args) { return CommandResult::from(set_autostart(app, args["on"].get<bool>())); }},
    Command{"get_hotkey", no_args, [](App& app, const Json&) { return CommandResult::done(hotkey_state(app)); }},
    Command{"set_hotkey", hotkey_args,
            [](App& app, const Json& args) {
                if (Outcome set = set_hotkey(app, args["hotkey"].get<std::string>()); !set.ok())
                    return CommandResult::fail(set.error());
                return CommandResult::done(hotkey_state(app));
            }},
    Command{"get_expansion", no_args, [](App& app, const Json&) { return CommandResult::done(expansion_state(app)); }},
    Command{"set_expansion", on_args,
            [](App& app, const Json& args) {
                set_expansion(app, args["on"].get<bool>());
                return CommandResult::done(expansion_state(app));
            }},
    // The search has the focus after the picker's combination: the keys
    // typed since the press go there now.
    Command{"picker_ready", no_args,
            [](App& app, const Json&) {
                app.shortcut.release_held_keys(HeldKeys::to_focus);
                return CommandResult::done();
            }},
    Command{"hide_main", no_args,
            [](App& app, const Json&) {
                app.desktop.hide_main();
                return CommandResult::done();
            }},
    Command{"show_main_window", no_args,
            [](App& app, const Json&) {
                app.desktop.show_main();
                return CommandResult::done();
            }},
    Command{"quit_app", no_args,
            [](App& app, const Json&) {
                app.desktop.quit(0);
                return CommandResult::done();
            }},
    Command{"read_old_mac_library", no_args, [](App& app, const Json&) { return read_old_mac_library(app); }},
    // The page asks for it on macOS only; there is nothing to open here.
    Command{"open_accessibility_settings", no_args, [](App&, const Json&) { return CommandResult::done(); }},
};

} // namespace

// The name must match exactly, including case. The pointer leads into the constant table, so it
// stays valid and the caller frees nothing.
const Command* find_command(std::string_view name)
{
    for (const Command& command : commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

} // namespace satzwerk
