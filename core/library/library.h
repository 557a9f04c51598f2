#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace satzwerk
{

// One text building block of the library.
struct Snippet {
    std::string id;
    std::string name;
    std::string html; // snippet HTML
    std::string text; // plain-text form
    // Short code typed in other programs that becomes this snippet; empty
    // when none is set (and then not written, so older files stay as they were).
    std::string abbreviation{};

    friend bool operator==(const Snippet&, const Snippet&) = default;
};

// A folder owns its snippets and subfolders; lists keep display order.
struct Folder {
    std::string id;
    std::string name;
    std::vector<Snippet> snippets;
    std::vector<Folder> subfolders;

    friend bool operator==(const Folder&, const Folder&) = default;
};

// The library as the core holds it and as the cache file stores it.
struct Cache {
    std::string version; // opaque; empty when no library is known
    std::vector<Folder> folders;

    friend bool operator==(const Cache&, const Cache&) = default;
};

// The answer of the server's library call (only ever read).
struct LibraryResponse {
    bool unchanged = false;
    std::string version = "null"; // already converted to the version text
    std::vector<Folder> folders;
};

// Copy of the first snippet with this id, searching each folder's own
// snippets before its subfolders, and a whole subtree before the next sibling.
std::optional<Snippet> find_snippet(const std::vector<Folder>& folders, std::string_view id);

// The snippet with this abbreviation (the library keeps them unique; the
// first in the same order as find_snippet), or none.
const Snippet* find_abbreviation(const std::vector<Folder>& folders, std::string_view abbreviation);

} // namespace satzwerk
