/*
 * Turns library JSON into checked LibFolder values and writes them back as compact JSON. One
 * TreeReader serves a whole read: it descends depth first, and its id sets, abbreviation map and
 * item counter span all folders, so uniqueness and the total hold across the tree, not per folder.
 * Uploaded and stored trees take the same path and differ only in their limits. The writer
 * recurses over the same structure and appends each key by hand.
 */
#include "domain/library_tree.h"

#include "domain/rule_violation.h"
#include "domain/text_rules.h"

#include <unordered_map>
#include <unordered_set>

namespace satzwerk::server
{

namespace
{

using nlohmann::json;

// Use one reader per tree: nothing resets the sets or the counter, so a second tree would collide
// with the ids of the first. `limits` is a reference and has to outlive the reader.
struct TreeReader {
    const TreeLimits& limits;
    // Kept apart from the snippet ids, so a folder and a snippet may share an id while two folders
    // may not.
    std::unordered_set<std::string> folder_ids;
    std::unordered_set<std::string> snippet_ids;
    std::unordered_map<std::string, std::string> abbreviations; // to the name of the snippet using it
    std::size_t items = 0;

    static std::string quoted(const std::string& name) { return "„" + name + "“"; }

    // A missing optional key gives an empty string, but a key that is present as null or a number
    // throws even when it is optional.
    std::string text_field(const json& object, const char* key, const char* what, bool required)
    {
        const auto it = object.find(key);
        if (it == object.end()) {
            if (required) {
                throw RuleViolation(std::string("Ungültige Bibliothek: ") + what + " ohne „" + key + "“.");
            }
            return {};
        }
        if (!it->is_string()) {
            throw RuleViolation(std::string("Ungültige Bibliothek: „") + key + "“ muss ein Text sein.");
        }
        return it->get<std::string>();
    }

    // The result points into `object` and is valid only as long as that JSON. Callers treat
    // nullptr (key absent) like an empty list.
    const json* list_field(const json& object, const char* key)
    {
        const auto it = object.find(key);
        if (it == object.end()) {
            return nullptr;
        }
        if (!it->is_array()) {
            throw RuleViolation(std::string("Ungültige Bibliothek: „") + key + "“ muss eine Liste sein.");
        }
        return &*it;
    }

    void check_id(const std::string& id)
    {
        if (id.empty()) {
            throw RuleViolation("Ungültige Bibliothek: Eine ID darf nicht leer sein.");
        }
        if (id.size() > limits.max_id_bytes) {
            throw RuleViolation("Ungültige Bibliothek: Eine ID ist zu lang (höchstens " +
                                std::to_string(limits.max_id_bytes) + " Zeichen).");
        }
    }

    void check_name(const std::string& name)
    {
        if (utf8_length(name) > limits.max_name_chars) {
            throw RuleViolation("Ungültige Bibliothek: Der Name " + quoted(name.substr(0, 40) + "…") +
                                " ist zu lang (höchstens " + std::to_string(limits.max_name_chars) + " Zeichen).");
        }
    }

    // Refused rather than trimmed: the code is typed exactly as it stands.
    void check_abbreviation(const LibSnippet& s)
    {
        // A missing abbreviation arrives here as an empty string. It has to leave before the map
        // below, or two snippets without one would clash.
        if (s.abbreviation.empty()) {
            return;
        }
        const std::size_t length = utf8_length(s.abbreviation);
        if (length < kMinAbbreviationChars || length > kMaxAbbreviationChars) {
            throw RuleViolation("Das Kürzel des Bausteins " + quoted(s.name) + " muss " +
                                std::to_string(kMinAbbreviationChars) + " bis " +
                                std::to_string(kMaxAbbreviationChars) + " Zeichen lang sein.");
        }
        if (has_blank_or_control(s.abbreviation)) {
            throw RuleViolation("Das Kürzel des Bausteins " + quoted(s.name) +
                                " darf keine Leerzeichen, Tabulatoren oder Zeilenumbrüche enthalten.");
        }
        // emplace keeps an existing entry, so on a clash it->second still names the first user of
        // the abbreviation. The comparison is exact: "mfg" and "MfG" can stand side by side.
        const auto [it, added] = abbreviations.emplace(s.abbreviation, s.name);
        if (!added) {
            throw RuleViolation("Das Kürzel " + quoted(s.abbreviation) + " wird schon vom Baustein " +
                                quoted(it->second) + " verwendet. Jedes Kürzel darf nur einmal vorkommen.");
        }
    }

    void count_item()
    {
        // Folders and snippets share this count. It rises before the comparison, so with a limit
        // of 3 the third item passes and the fourth throws.
        if (++items > limits.max_items) {
            throw RuleViolation("Ungültige Bibliothek: zu viele Einträge (höchstens " +
                                std::to_string(limits.max_items) + ").");
        }
    }

    LibSnippet snippet(const json& value)
    {
        if (!value.is_object()) {
            throw RuleViolation("Ungültige Bibliothek: Jeder Baustein muss ein Objekt sein.");
        }
        count_item();
        LibSnippet s;
        s.id = text_field(value, "id", "Baustein", true);
        s.name = text_field(value, "name", "Baustein", true);
        s.html = text_field(value, "html", "Baustein", false);
        s.text = text_field(value, "text", "Baustein", false);
        s.abbreviation = text_field(value, "abbreviation", "Baustein", false);
        check_id(s.id);
        // Checked ahead of the abbreviation and the content size because their messages quote the
        // name in full.
        check_name(s.name);
        check_abbreviation(s);
        if (s.html.size() > limits.max_content_bytes || s.text.size() > limits.max_content_bytes) {
            throw RuleViolation("Ungültige Bibliothek: Der Baustein " + quoted(s.name) + " ist zu groß.");
        }
        if (!snippet_ids.insert(s.id).second) {
            throw RuleViolation("Ungültige Bibliothek: Die Baustein-ID " + quoted(s.id) + " kommt mehrfach vor.");
        }
        return s;
    }

    LibFolder folder(const json& value, std::size_t depth)
    {
        if (!value.is_object()) {
            throw RuleViolation("Ungültige Bibliothek: Jeder Ordner muss ein Objekt sein.");
        }
        // Top-level folders have depth 1, so a limit of 32 admits 32 levels and refuses the 33rd.
        // This also bounds the call stack, as each level is one more nested call.
        if (depth > limits.max_depth) {
            throw RuleViolation("Ungültige Bibliothek: Die Ordner sind zu tief verschachtelt (höchstens " +
                                std::to_string(limits.max_depth) + " Ebenen).");
        }
        count_item();
        LibFolder f;
        f.id = text_field(value, "id", "Ordner", true);
        f.name = text_field(value, "name", "Ordner", true);
        check_id(f.id);
        check_name(f.name);
        // The id is registered before the children are read, so a subfolder repeating the id of a
        // folder above it is refused.
        if (!folder_ids.insert(f.id).second) {
            throw RuleViolation("Ungültige Bibliothek: Die Ordner-ID " + quoted(f.id) + " kommt mehrfach vor.");
        }
        if (const json* list = list_field(value, "snippets")) {
            for (const auto& item : *list) {
                f.snippets.push_back(snippet(item));
            }
        }
        if (const json* list = list_field(value, "subfolders")) {
            for (const auto& item : *list) {
                f.subfolders.push_back(folder(item, depth + 1));
            }
        }
        return f;
    }
};

void append_escaped(std::string& out, const std::string& text)
{
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Equal folders give equal bytes. LibraryViews::build takes its fingerprint from this text, so a
// change to key order or spacing changes the text behind every view's version.
void write_folder(std::string& out, const LibFolder& folder)
{
    out += "{\"id\":";
    append_escaped(out, folder.id);
    out += ",\"name\":";
    append_escaped(out, folder.name);
    out += ",\"snippets\":[";
    for (std::size_t i = 0; i < folder.snippets.size(); ++i) {
        const auto& s = folder.snippets[i];
        out += i ? ",{\"id\":" : "{\"id\":";
        append_escaped(out, s.id);
        out += ",\"name\":";
        append_escaped(out, s.name);
        out += ",\"html\":";
        append_escaped(out, s.html);
        out += ",\"text\":";
        append_escaped(out, s.text);
        if (!s.abbreviation.empty()) {
            out += ",\"abbreviation\":";
            append_escaped(out, s.abbreviation);
        }
        out += '}';
    }
    out += "],\"subfolders\":[";
    for (std::size_t i = 0; i < folder.subfolders.size(); ++i) {
        if (i) {
            out += ',';
        }
        write_folder(out, folder.subfolders[i]);
    }
    out += "]}";
}

} // namespace

std::vector<LibFolder> read_library_tree(const nlohmann::json& folders, const TreeLimits& limits)
{
    if (!folders.is_array()) {
        throw RuleViolation("Ungültige Bibliothek: „folders“ muss eine Liste sein.");
    }
    TreeReader reader{limits, {}, {}, {}, 0};
    std::vector<LibFolder> result;
    for (const auto& item : folders) {
        result.push_back(reader.folder(item, 1));
    }
    return result;
}

std::vector<LibFolder> parse_stored_tree(const std::string& json_text)
{
    TreeLimits generous;
    // Depth stays finite because reading recurses. The other limits become the largest size_t,
    // which no count or size can exceed. Types, required keys, empty or repeated ids and the
    // abbreviation rules are still checked, so a stored tree can throw RuleViolation, and broken
    // JSON throws nlohmann's parse_error.
    generous.max_depth = 1000;
    generous.max_items = static_cast<std::size_t>(-1);
    generous.max_content_bytes = static_cast<std::size_t>(-1);
    generous.max_name_chars = static_cast<std::size_t>(-1);
    generous.max_id_bytes = static_cast<std::size_t>(-1);
    return read_library_tree(nlohmann::json::parse(json_text), generous);
}

std::string write_library_tree(const std::vector<LibFolder>& folders)
{
    std::string out = "[";
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i) {
            out += ',';
        }
        write_folder(out, folders[i]);
    }
    out += ']';
    return out;
}

} // namespace satzwerk::server
