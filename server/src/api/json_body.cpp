#include "api/json_body.h"

#include "api/api_error.h"

#include <unordered_set>

namespace satzwerk::server
{

namespace
{

using nlohmann::json;

constexpr std::size_t max_nesting = 200;
constexpr std::size_t max_keys = 1000;

std::string quoted(const char* key)
{
    return std::string("„") + key + "“";
}

// Builds the document from the reader's events and refuses a key seen twice
// in one object. Each value is placed once, so reading stays linear in the
// size of the body whatever its shape.
class StrictBuilder
{
public:
    bool null() { return place(json(nullptr)); }
    bool boolean(bool value) { return place(json(value)); }
    bool number_integer(json::number_integer_t value) { return place(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return place(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return place(json(value)); }
    bool string(json::string_t& value) { return place(json(std::move(value))); }
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name)
    {
        json& object = *stack_.back();
        // No request needs more; an object of millions of keys would cost
        // the server many times its size in memory.
        if (object.size() >= max_keys) {
            throw ApiError(400, "Ein Objekt in der Anfrage hat zu viele Schlüssel.");
        }
        if (object.contains(name)) {
            throw ApiError(400, "Der Schlüssel „" + name + "“ kommt in der Anfrage mehrfach vor.");
        }
        key_ = &object[std::move(name)];
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        throw ApiError(400, "Die Anfrage ist kein gültiges JSON (UTF-8).");
    }

    json take() { return std::move(root_); }

private:
    // Puts a value where the document expects the next one; returns its slot.
    json* slot(json&& value)
    {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *key_ = std::move(value);
        return key_;
    }

    bool place(json&& value)
    {
        slot(std::move(value));
        return true;
    }

    bool open(json&& container)
    {
        if (stack_.size() >= max_nesting) {
            throw ApiError(400, "Die Anfrage ist zu tief verschachtelt.");
        }
        stack_.push_back(slot(std::move(container)));
        return true;
    }

    bool close()
    {
        stack_.pop_back();
        return true;
    }

    json root_;
    std::vector<json*> stack_;
    json* key_ = nullptr;
};

} // namespace

json parse_json_object(std::string_view body)
{
    // The reader takes a raw NUL for the end of the input and would ignore
    // whatever follows; JSON allows it nowhere (inside strings only as \u0000).
    if (body.find('\0') != std::string_view::npos) {
        throw ApiError(400, "Die Anfrage ist kein gültiges JSON (UTF-8).");
    }
    StrictBuilder builder;
    try {
        json::sax_parse(body.begin(), body.end(), &builder);
    } catch (const json::exception&) {
        throw ApiError(400, "Die Anfrage ist kein gültiges JSON (UTF-8).");
    }
    json value = builder.take();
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
