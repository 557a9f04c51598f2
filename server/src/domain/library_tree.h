#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace satzwerk::server
{

struct LibSnippet {
    std::string id;
    std::string name;
    std::string html;
    std::string text;
    std::string abbreviation{}; // empty: none; written only when set

    friend bool operator==(const LibSnippet&, const LibSnippet&) = default;
};

struct LibFolder {
    std::string id;
    std::string name;
    std::vector<LibSnippet> snippets;
    std::vector<LibFolder> subfolders;

    friend bool operator==(const LibFolder&, const LibFolder&) = default;
};

// Limits that keep a hostile or broken upload from hurting the server;
// far above any real library.
struct TreeLimits {
    std::size_t max_depth = 32;
    std::size_t max_items = 100000;
    std::size_t max_id_bytes = 200;
    std::size_t max_name_chars = 500;
    std::size_t max_content_bytes = 2 * 1024 * 1024;
};

// What an abbreviation may be: so many characters, none of them white space
// or a control character, and none used by two snippets of the library.
inline constexpr std::size_t kMinAbbreviationChars = 2;
inline constexpr std::size_t kMaxAbbreviationChars = 32;

// Reads and checks a whole tree as the administration sends it. Unknown keys
// are skipped; a missing `html`, `text` or `abbreviation` reads as empty (an
// empty abbreviation is none). Throws RuleViolation
// with a German message naming the first problem.
std::vector<LibFolder> read_library_tree(const nlohmann::json& folders, const TreeLimits& limits = {});

// The stored tree (written by us, so only structural checks matter).
std::vector<LibFolder> parse_stored_tree(const std::string& json_text);

// Compact JSON with every field in the fixed order.
std::string write_library_tree(const std::vector<LibFolder>& folders);

} // namespace satzwerk::server
