/*
 * Converts the settings record to and from JSON text. Reading goes through a table that ties
 * member names to Config fields, while writing sets the members by hand, so a new setting needs an
 * entry in both places. Members that the writer leaves out stand for the defaults in Config.
 */
#include "core/store/config_json.h"

#include "core/base/json_text.h"
#include "core/library/strict_reader.h"

namespace satzwerk
{
namespace
{

constexpr strict::Field kConfigFields[] = {
    {"server", true, strict::member_slot<&Config::server>},
    {"token", false, strict::member_slot<&Config::token>},
    {"pinned", false, strict::member_slot<&Config::pinned>},
    {"autostart_initialized", false, strict::member_slot<&Config::autostart_initialized>},
    {"hotkey", false, strict::member_slot<&Config::hotkey>},
    {"user_name", false, strict::member_slot<&Config::user_name>},
    {"user_checked", false, strict::member_slot<&Config::user_checked>},
    {"user_is_admin", false, strict::member_slot<&Config::user_is_admin>},
    {"expand_abbreviations", false, strict::member_slot<&Config::expand_abbreviations>},
};

} // namespace

std::optional<Config> read_config(std::string_view json)
{
    Config config;
    if (!strict::read(json, strict::record(config, kConfigFields), strict::Mode::lenient)) {
        return std::nullopt;
    }
    return config;
}

std::string write_config(const Config& config)
{
    // ordered_json keeps insertion order, so the order of these assignments is the layout of the
    // file.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["server"] = config.server;
    json["token"] = config.token ? nlohmann::ordered_json(*config.token) : nlohmann::ordered_json(nullptr);
    json["pinned"] = config.pinned;
    json["autostart_initialized"] = config.autostart_initialized;
    // Only once the user has chosen a combination, so older readers and
    // untouched files keep their layout.
    if (config.hotkey)
        json["hotkey"] = *config.hotkey;
    if (config.user_name)
        json["user_name"] = *config.user_name;
    // The admin flag is stored only beside a true user_checked: with user_checked false and
    // user_is_admin true neither is written, and the next read gives false for both.
    if (config.user_checked) {
        json["user_checked"] = true;
        json["user_is_admin"] = config.user_is_admin;
    }
    // Left out, it reads back as true, the default.
    if (!config.expand_abbreviations)
        json["expand_abbreviations"] = false;
    return dump_indented(json);
}

} // namespace satzwerk
