/*
 * Cuts the folder tree down to what a list of shares grants. The shares are first split into two
 * id sets for quick lookup, then each top-level folder is pruned recursively. The result is made
 * of copies, so the input library stays untouched.
 */
#include "domain/visibility.h"

#include <optional>
#include <unordered_set>

namespace satzwerk::server
{

namespace
{

struct ShareSets {
    std::unordered_set<std::string> folders;
    std::unordered_set<std::string> snippets;
};

std::optional<LibFolder> prune(const LibFolder& folder, const ShareSets& shares)
{
    // A shared folder is copied whole, so shares further down need no check.
    if (shares.folders.contains(folder.id)) {
        return folder;
    }
    LibFolder kept{folder.id, folder.name, {}, {}};
    for (const auto& snippet : folder.snippets) {
        if (shares.snippets.contains(snippet.id)) {
            kept.snippets.push_back(snippet);
        }
    }
    for (const auto& sub : folder.subfolders) {
        if (auto visible = prune(sub, shares)) {
            kept.subfolders.push_back(std::move(*visible));
        }
    }
    // Dropping a folder without visible content also lets its parents drop out on the way back up,
    // unless they keep something else.
    if (kept.snippets.empty() && kept.subfolders.empty()) {
        return std::nullopt;
    }
    return kept;
}

} // namespace

std::vector<LibFolder> visible_library(const std::vector<LibFolder>& library, const std::vector<Share>& shares)
{
    ShareSets sets;
    for (const auto& share : shares) {
        (share.type == "folder" ? sets.folders : sets.snippets).insert(share.id);
    }
    std::vector<LibFolder> result;
    if (sets.folders.empty() && sets.snippets.empty()) {
        return result;
    }
    for (const auto& folder : library) {
        if (auto visible = prune(folder, sets)) {
            result.push_back(std::move(*visible));
        }
    }
    return result;
}

} // namespace satzwerk::server
