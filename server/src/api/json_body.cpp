#include "api/json_body.h"

#include "api/api_error.h"

#include <set>
#include <unordered_set>

namespace satzwerk::server
{

namespace
{

using nlohmann::json;

constexpr int max_nesting = 200;

std::string quoted(const char* key)
{
    return std::string("„") + key + "“";
}

} // namespace

json parse_json_object(std::string_view body)
{
    std::vector<std::set<std::string>> keys;
    std::string duplicate;
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            keys.emplace_back();
            [[fallthrough]];
        case json::parse_event_t::array_start:
            if (depth >= max_nesting) {
                throw ApiError(400, "Die Anfrage ist zu tief verschachtelt.");
            }
            break;
        case json::parse_event_t::object_end:
            keys.pop_back();
            break;
        case json::parse_event_t::key:
            if (!keys.back().insert(parsed.get<std::string>()).second) {
                throw ApiError(400,
                               "Der Schlüssel „" + parsed.get<std::string>() + "“ kommt in der Anfrage mehrfach vor.");
            }
            break;
        default:
            break;
        }
        return true;
    };
    json value;
    try {
        value = json::parse(body.begin(), body.end(), check);
    } catch (const json::exception&) {
        throw ApiError(400, "Die Anfrage ist kein gültiges JSON (UTF-8).");
    }
    if (!value.is_object()) {
        throw ApiError(400, "Die Anfrage muss ein JSON-Objekt sein.");
    }
    return value;
}

std::optional<std::string> optional_string(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw ApiError(400, quoted(key) + " muss ein Text sein.");
    }
    return it->get<std::string>();
}

std::string required_string(const json& object, const char* key)
{
    auto value = optional_string(object, key);
    if (!value) {
        throw ApiError(400, quoted(key) + " fehlt in der Anfrage.");
    }
    return std::move(*value);
}

std::optional<bool> optional_bool(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (!it->is_boolean()) {
        throw ApiError(400, quoted(key) + " muss true oder false sein.");
    }
    return it->get<bool>();
}

std::optional<std::vector<std::string>> optional_id_list(const json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (!it->is_array()) {
        throw ApiError(400, quoted(key) + " muss eine Liste sein.");
    }
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const auto& item : *it) {
        if (!item.is_string()) {
            throw ApiError(400, quoted(key) + " darf nur Texte enthalten.");
        }
        if (seen.insert(item.get<std::string>()).second) {
            ids.push_back(item.get<std::string>());
        }
    }
    return ids;
}

} // namespace satzwerk::server
