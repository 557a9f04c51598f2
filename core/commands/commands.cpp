#include "core/commands/commands.h"

#include "core/app/app.h"
#include "core/app/unicode_trim.h"
#include "core/app/utf8.h"
#include "core/commands/command_table.h"
#include "core/library/library_json.h"
#include "core/paste/paste.h"
#include "core/store/save.h"
#include "core/tray/tray.h"
#include "core/window/window.h"

#include <fstream>
#include <sstream>

namespace satzwerk
{
namespace
{

const char* type_name(ArgType type)
{
    switch (type) {
    case ArgType::String:
        return "Text";
    case ArgType::StringOrNull:
        return "Text oder null";
    case ArgType::Boolean:
        return "Wahrheitswert";
    }
    return "";
}

bool has_type(const nlohmann::json& value, ArgType type)
{
    switch (type) {
    case ArgType::String:
        return value.is_string();
    case ArgType::StringOrNull:
        return value.is_string() || value.is_null();
    case ArgType::Boolean:
        return value.is_boolean();
    }
    return false;
}

// Empty text when the arguments fit the declaration, else the channel's error.
std::string check_arguments(const CommandSignature& signature, const nlohmann::json& args)
{
    if (!args.is_object() && !args.is_null())
        return "Befehl " + std::string(signature.name) + ": die Argumente müssen ein Objekt sein.";
    for (const ArgumentRule& arg : signature.args) {
        const std::string key(arg.key);
        const bool present = args.is_object() && args.contains(key);
        if (!present) {
            if (arg.type == ArgType::StringOrNull)
                continue;
            return "Befehl " + std::string(signature.name) + ": das Argument \"" + key + "\" fehlt.";
        }
        if (!has_type(args[key], arg.type))
            return "Befehl " + std::string(signature.name) + ": das Argument \"" + key + "\" muss " +
                   type_name(arg.type) + " sein.";
    }
    return {};
}

CommandResult from_error_text(std::string error)
{
    if (error.empty())
        return {};
    return CommandResult::fail(std::move(error));
}

std::optional<std::string> optional_string(const nlohmann::json& args, const char* key)
{
    if (!args.contains(key) || args[key].is_null())
        return std::nullopt;
    return args[key].get<std::string>();
}

} // namespace

nlohmann::ordered_json get_state(App& app)
{
    nlohmann::ordered_json state = nlohmann::ordered_json::object();
    {
        std::lock_guard lock(app.state.settings_lock);
        state["server"] = app.state.config.server;
        state["token"] = app.state.config.token ? nlohmann::ordered_json(*app.state.config.token) : nullptr;
        state["pinned"] = app.state.config.pinned;
    }
    Cache library;
    {
        std::lock_guard lock(app.state.library_lock);
        library = app.state.library;
    }
    {
        std::lock_guard lock(app.state.status_lock);
        state["status"] = app.state.status;
    }
    // Member order: server, token, pinned, status, version, folders, platform.
    state["version"] = library.version;
    state["folders"] = to_json(library.folders);
    state["platform"] = app.platform;
    return state;
}

void set_session(App& app, const std::string& server, const std::optional<std::string>& token)
{
    std::string address(trim_unicode_space(server));
    if (address.empty()) {
        address = app.default_server;
    } else {
        while (!address.empty() && address.back() == '/')
            address.pop_back();
    }
    {
        std::lock_guard lock(app.state.settings_lock);
        app.state.config.server = address;
        app.state.config.token = token;
    }
    if (!token) {
        {
            std::lock_guard lock(app.state.library_lock);
            app.state.library = Cache{};
        }
        save_cache(app);
        app.desktop.emit_event("library", "[]");
    } else {
        std::lock_guard lock(app.state.library_lock);
        app.state.library.version.clear();
    }
    {
        std::lock_guard lock(app.state.status_lock);
        app.state.status.clear();
    }
    save_config(app);
    refresh_tray_menu(app);
    app.state.sync_wakeup.raise();
}

CommandResult read_old_mac_library(App& app)
{
    if (!app.home_folder)
        return CommandResult::fail("Der Benutzerordner konnte nicht ermittelt werden.");
    const std::filesystem::path file =
        *app.home_folder / "Library" / "Application Support" / "Satzwerk" / "bausteine.json";
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    if (!in || in.bad() || !is_valid_utf8(content.view()))
        return CommandResult::fail("Keine Bausteine der alten Mac-App auf diesem Computer gefunden.");
    return {true, content.str(), {}};
}

CommandResult handle_command(App& app, std::string_view name, const nlohmann::json& args)
{
    const CommandSignature* signature = find_command(name);
    if (!signature)
        return CommandResult::fail("Unbekannter Befehl: " + std::string(name));
    if (std::string error = check_arguments(*signature, args); !error.empty())
        return CommandResult::fail(std::move(error));

    if (name == "get_state")
        return {true, get_state(app), {}};
    if (name == "sync_now") {
        app.state.sync_wakeup.raise();
        return {};
    }
    if (name == "set_session") {
        set_session(app, args["server"].get<std::string>(), optional_string(args, "token"));
        return {};
    }
    if (name == "insert_html") {
        bool pinned;
        {
            std::lock_guard lock(app.state.settings_lock);
            pinned = app.state.config.pinned;
        }
        return from_error_text(
            paste_snippet(app, args["html"].get<std::string>(), args["text"].get<std::string>(), true, pinned));
    }
    if (name == "copy_html")
        return from_error_text(write_clipboard(app, args["html"].get<std::string>(), args["text"].get<std::string>(),
                                               args["plain"].get<bool>()));
    if (name == "set_pinned") {
        set_pinned(app, args["on"].get<bool>());
        return {};
    }
    if (name == "get_autostart")
        return {true, app.autostart.is_enabled().value_or(false), {}};
    if (name == "set_autostart")
        return from_error_text(set_autostart(app, args["on"].get<bool>()));
    if (name == "hide_main") {
        app.desktop.hide_main();
        return {};
    }
    if (name == "show_main_window") {
        app.desktop.show_main();
        return {};
    }
    if (name == "quit_app") {
        app.desktop.quit(0);
        return {};
    }
    if (name == "read_old_mac_library")
        return read_old_mac_library(app);
    // open_accessibility_settings: nothing to open on this platform.
    return {};
}

} // namespace satzwerk
