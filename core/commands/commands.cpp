/*
 * Answers the page's calls: handle_command looks a command up by name, compares its JSON arguments
 * with the declared rules and only then runs its handler, so a handler can read its arguments
 * without testing their types again. The remaining public functions carry out commands or keep the
 * settings behind them, working on the state in App. Settings, status and library each have their
 * own lock, taken here in short blocks one after the other and not nested. set_session and
 * remember_user change the state under these locks and save it after letting them go.
 */
#include "core/commands/commands.h"

#include "core/base/unicode_trim.h"
#include "core/base/utf8.h"
#include "core/commands/command_table.h"
#include "core/library/library_json.h"
#include "core/library/library_text.h"
#include "core/paste/expand.h"
#include "core/paste/fill_insert.h"
#include "core/paste/paste.h"
#include "core/platform/files.h"
#include "core/settings/expansion.h"
#include "core/state/app.h"
#include "core/state/save.h"
#include "core/state/tray_refresh.h"

namespace satzwerk
{
namespace
{

// The words are set between "muss" and "sein" in the error of check_arguments, so they have to fit
// that German sentence.
const char* type_name(ArgType type)
{
    switch (type) {
    case ArgType::String:
        return "Text";
    case ArgType::StringOrNull:
        return "Text oder null";
    case ArgType::Boolean:
        return "Wahrheitswert";
    case ArgType::TextMap:
        return "ein Objekt aus Texten";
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
    case ArgType::TextMap:
        // Tested before the loop, because the loop would also walk an array and let ["a"] pass. An
        // empty object passes; {"a": 1} does not.
        if (!value.is_object())
            return false;
        for (const auto& member : value)
            if (!member.is_string())
                return false;
        return true;
    }
    return false;
}

// Empty text when the arguments fit the declaration, else the channel's error.
std::string check_arguments(const Command& signature, const nlohmann::json& args)
{
    // Null stands for no arguments at all, so a command without mandatory ones can be called with
    // nothing.
    if (!args.is_object() && !args.is_null())
        return "Befehl " + std::string(signature.name) + ": die Argumente müssen ein Objekt sein.";
    // The loop follows the declaration, not the arguments: the first rule that is broken gives the
    // error, and an argument without a rule is not looked at.
    for (const ArgumentRule& arg : signature.args) {
        const std::string key(arg.key);
        const bool present = args.is_object() && args.contains(key);
        if (!present) {
            // Only leaving a TextMap out is allowed. One given as null counts as present and is
            // refused by has_type, while a StringOrNull may be either.
            if (arg.type == ArgType::StringOrNull || arg.type == ArgType::TextMap)
                continue;
            return "Befehl " + std::string(signature.name) + ": das Argument \"" + key + "\" fehlt.";
        }
        // A number given for a String argument "html" ends in: das Argument "html" muss Text sein.
        if (!has_type(args[key], arg.type))
            return "Befehl " + std::string(signature.name) + ": das Argument \"" + key + "\" muss " +
                   type_name(arg.type) + " sein.";
    }
    return {};
}

// An outline is written on the main thread, the whole library's text is
// not: beyond this an outline would hold it up longer than it saves the page.
constexpr std::size_t kLargestOutline = 2 * 1024 * 1024;

} // namespace

// Builds the small members as a value tree but puts the library in as finished text, so the answer
// is joined from pieces and its size costs no copy.
TextPieces get_state(App& app, LibraryPart part)
{
    // Member order: server, token, pinned, user, status, version, folders, platform, notice, expansion.
    nlohmann::ordered_json head = nlohmann::ordered_json::object();
    {
        std::lock_guard lock(app.state.settings_lock);
        const Config& config = app.state.config;
        head["server"] = config.server;
        head["token"] = config.token ? nlohmann::ordered_json(*config.token) : nullptr;
        head["pinned"] = config.pinned;
        // The user as last checked, for a first view drawn before the check.
        head["user"] = nullptr;
        // Without a token, or while the user counts as unchecked, "user" stays null, whatever name
        // is still stored.
        if (config.token && config.user_checked)
            head["user"] = {{"displayName", config.user_name.value_or("")}, {"isAdmin", config.user_is_admin}};
    }
    {
        std::lock_guard lock(app.state.status_lock);
        head["status"] = app.state.status;
    }
    // The library's text is shared, not copied: a copy of a large library
    // would cost the main thread longer than it may be held up.
    std::shared_ptr<const std::string> folders;
    bool complete = true;
    {
        // Version and folders are taken under one lock, so that they belong to the same library.
        std::lock_guard lock(app.state.library_lock);
        head["version"] = app.state.library.version;
        const std::vector<Folder>& library = app.state.library.folders;
        // With a single folder the outline would equal the whole text, so the kept text serves and
        // "complete" stays true. The size is estimated from the records before anything is
        // written.
        if (part == LibraryPart::outline && library.size() > 1 && outline_text_size(library) <= kLargestOutline) {
            folders = std::make_shared<const std::string>(outline_text(library));
            complete = false;
        } else {
            // Sharing the pointer keeps this text alive after the lock is released, even when
            // another library takes its place.
            folders = app.state.library_text;
            if (!folders) // a library put in place without its text
                folders = std::make_shared<const std::string>(folders_text(library));
        }
    }
    // Text such as {"server":"x","version":"1"} loses its last brace and goes on with ,"folders":
    // instead. The comma is right because the head always has members.
    std::string start = dump_compact(head);
    start.pop_back(); // the closing brace; the last members follow
    start += ",\"folders\":";
    TextPieces text(std::move(start));
    text.append(std::move(folders));
    text.append(",\"platform\":" + dump_compact(app.platform) + ",\"notice\":" + dump_compact(app.notice) +
                ",\"expansion\":" + dump_compact(expansion_state(app)) +
                (part == LibraryPart::outline ? std::string(",\"complete\":") + (complete ? "true" : "false") : "") +
                "}");
    return text;
}

// Signs in with a token or out without one. Signing out empties the library at once, while signing
// in keeps the folders and clears only their version.
void set_session(App& app, const std::string& server, const std::optional<std::string>& token)
{
    std::string address(trim_unicode_space(server));
    // Blank input selects the default server; otherwise trailing slashes go, so "host//" becomes
    // "host".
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
        if (!token) {
            app.state.config.user_name.reset();
            app.state.config.user_checked = false;
            app.state.config.user_is_admin = false;
        }
    }
    if (!token) {
        Cache signed_out_of;
        // The text of an empty folder list. It is swapped in under the same lock as the empty
        // library, so that get_state does not pair the new library with the old text.
        std::shared_ptr<const std::string> its_text = std::make_shared<const std::string>("[]");
        {
            std::lock_guard lock(app.state.library_lock);
            // A swap takes the same short time for a library of any size, so the lock is not held
            // while the old records are freed.
            std::swap(app.state.library, signed_out_of);
            std::swap(app.state.library_text, its_text);
        }
        // The records, and the cache file that held them (the file system
        // takes time in proportion to free a large one), are let go off the
        // main thread; the file gets the library as it stands when the
        // writer runs.
        app.desktop.run_in_background([&app, old = std::make_shared<Cache>(std::move(signed_out_of))]() mutable {
            old.reset();
            save_cache(app);
        });
        // The page gets the same empty list that library_text now holds.
        app.desktop.emit_event("library", "[]");
    } else {
        std::lock_guard lock(app.state.library_lock);
        app.state.library.version.clear();
    }
    {
        std::lock_guard lock(app.state.status_lock);
        app.state.status.clear();
    }
    // From here on the new settings, library and status are in place and none of their locks is
    // held.
    save_config(app);
    refresh_tray_menu(app);
    apply_expansion(app);
    app.state.sync_wakeup.raise();
}

nlohmann::ordered_json expansion_state(App& app)
{
    bool on;
    {
        std::lock_guard lock(app.state.settings_lock);
        on = app.state.config.expand_abbreviations;
    }
    return {{"on", on}, {"active", app.expansion.watching}, {"reason", app.expansion.reason}};
}

CommandResult read_old_mac_library(App& app)
{
    if (!app.home_folder)
        return CommandResult::fail("Der Benutzerordner konnte nicht ermittelt werden.");
    const std::filesystem::path file =
        *app.home_folder / "Library" / "Application Support" / "Satzwerk" / "bausteine.json";
    std::optional<std::string> content = platform::read_file(file);
    // A missing file and one that is not UTF-8 get the same answer. The content is returned as one
    // JSON string, unparsed, and JSON text has to be UTF-8.
    if (!content || !is_valid_utf8(*content))
        return CommandResult::fail("Keine Bausteine der alten Mac-App auf diesem Computer gefunden.");
    return CommandResult::done(std::move(*content));
}

// `plain` chooses the way: with a value the snippet is copied, without one it is inserted. Both
// need "html" and "text" to be present as texts, which check_arguments has to have made sure of.
CommandResult insert_or_copy(App& app, const nlohmann::json& args, std::optional<bool> plain)
{
    const std::string& html = args["html"].get_ref<const std::string&>();
    const std::string& text = args["text"].get_ref<const std::string&>();
    FieldValues values;
    // Even an empty "values" object counts as the form's answer: the page is not asked again, and
    // fields without a value are filled with nothing.
    if (args.contains("values")) {
        for (const auto& [label, value] : args["values"].items())
            values.emplace(label, value.get<std::string>());
    } else if (std::vector<Field> asked = asked_fields(html, text); !asked.empty()) {
        return CommandResult::done({{"ask", asked_fields_json(asked)}});
    }
    const FilledSnippet filled = fill_fields(html, text, fill_context_now(app, std::move(values)));
    if (plain)
        return CommandResult::from(copy_snippet(app, filled.html, filled.text, *plain));
    bool pinned;
    {
        std::lock_guard lock(app.state.settings_lock);
        pinned = app.state.config.pinned;
    }
    if (args.contains("expansion") && args["expansion"].is_string()) {
        // When no result comes back, the snippet is pasted in the ordinary way below.
        if (std::optional<Outcome> replaced =
                insert_waiting_expansion(app, args["expansion"].get<std::string>(), filled, pinned))
            return CommandResult::from(*replaced);
    }
    return CommandResult::from(
        paste_snippet(app, filled.html, filled.text, true, pinned, filled.caret_back.value_or(0)));
}

void remember_user(App& app, const std::string& name, bool is_admin, bool must_change_password)
{
    {
        std::lock_guard lock(app.state.settings_lock);
        Config& config = app.state.config;
        // Someone who must still change the password counts as neither checked nor administrator,
        // even when is_admin is true.
        const bool checked = !must_change_password;
        const bool admin = checked && is_admin;
        const bool same_name = name.empty() || config.user_name == name;
        // Spares writing the settings file when nothing changed. An empty name counts as the same
        // name, so with equal flags it ends here too.
        if (same_name && config.user_checked == checked && config.user_is_admin == admin)
            return;
        if (!name.empty())
            config.user_name = name;
        config.user_checked = checked;
        config.user_is_admin = admin;
    }
    save_config(app);
}

CommandResult handle_command(App& app, std::string_view name, const nlohmann::json& args)
{
    const Command* command = find_command(name);
    if (!command)
        return CommandResult::fail("Unbekannter Befehl: " + std::string(name));
    // Has to come before run: handlers such as insert_or_copy take references to their arguments
    // without testing them.
    if (std::string error = check_arguments(*command, args); !error.empty())
        return CommandResult::fail(std::move(error));
    return command->run(app, args);
}

} // namespace satzwerk
