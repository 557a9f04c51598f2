#pragma once

#include "domain/library_tree.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace satzwerk::server
{

// A library as separate items, each folder listing its children by id. Two
// saved states are compared item by item, and a saved state is kept as the
// items that changed against the one before (a delta).
struct FlatLibrary {
    struct Folder {
        std::string name;
        std::string parent; // empty at the top level
        std::vector<std::string> snippets;
        std::vector<std::string> subfolders;
    };
    struct Snippet {
        std::string name;
        std::string html;
        std::string text;
        std::string folder;
        std::string abbreviation{};

        bool same_content(const Snippet& other) const
        {
            return name == other.name && html == other.html && text == other.text && abbreviation == other.abbreviation;
        }
    };
    std::vector<std::string> top;
    std::unordered_map<std::string, Folder> folders;
    std::unordered_map<std::string, Snippet> snippets;
};

FlatLibrary flatten(const std::vector<LibFolder>& folders);
// A saved state from a whole tree (stored JSON) and the deltas after it.
FlatLibrary rebuild_state(const std::string& base_json, const std::vector<std::string>& deltas_json);
std::vector<LibFolder> unflatten(const FlatLibrary& library);

// The delta that turns `before` into `after`:
// {"top":[…] (only when it changed), "folders":{id:{name,snippets,subfolders}},
//  "snippets":{id:{name,html,text[,abbreviation]}}, "removedFolders":[…], "removedSnippets":[…]}
nlohmann::json library_delta(const FlatLibrary& before, const FlatLibrary& after);
// Throws nlohmann::json::exception on a malformed delta.
void apply_delta(FlatLibrary& library, const nlohmann::json& delta);
// One delta with the effect of `earlier` followed by `later`.
nlohmann::json merge_deltas(const nlohmann::json& earlier, const nlohmann::json& later);

// What changed between two states. Each item names its type ("folder" or
// "snippet"), id, name and the path of the folder holding it.
struct ChangedItem {
    std::string type;
    std::string id;
    std::string name;
    std::string path;      // where it is (or was, when removed)
    std::string from_path; // moved: where it was
};
struct LibraryChanges {
    std::vector<ChangedItem> added;
    std::vector<ChangedItem> changed;
    std::vector<ChangedItem> moved;
    std::vector<ChangedItem> removed;
    bool empty() const { return added.empty() && changed.empty() && moved.empty() && removed.empty(); }
};
LibraryChanges compare_libraries(const FlatLibrary& before, const FlatLibrary& after);

// The short form kept with each state: counts and the first few items of
// each kind, so a list of many states stays small.
nlohmann::ordered_json change_summary(const LibraryChanges& changes);
// Two summaries of consecutive states as one (when older states are thinned).
nlohmann::ordered_json merge_summaries(const nlohmann::json& earlier, const nlohmann::json& later);
// The full difference with old and new texts of changed snippets.
nlohmann::ordered_json change_details(const LibraryChanges& changes, const FlatLibrary& before,
                                      const FlatLibrary& after);
// Every item id the changes touch, and the folders holding touched snippets,
// so the history can be filtered by a folder or a snippet.
std::vector<std::string> touched_ids(const LibraryChanges& changes, const FlatLibrary& before,
                                     const FlatLibrary& after);

} // namespace satzwerk::server
