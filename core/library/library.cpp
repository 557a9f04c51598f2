/*
 * Searches the folder tree depth first, for a snippet by its id or by its abbreviation.
 */
#include "core/library/library.h"

namespace satzwerk
{

std::optional<Snippet> find_snippet(const std::vector<Folder>& folders, std::string_view id)
{
    for (const Folder& folder : folders) {
        for (const Snippet& snippet : folder.snippets) {
            if (snippet.id == id) {
                return snippet;
            }
        }
        if (auto found = find_snippet(folder.subfolders, id)) {
            return found;
        }
    }
    return std::nullopt;
}

// The result points into `folders` and holds only while that list is neither changed nor freed.
const Snippet* find_abbreviation(const std::vector<Folder>& folders, std::string_view abbreviation)
{
    // Snippets without an abbreviation store an empty one, so an empty search would match the
    // first of them.
    if (abbreviation.empty())
        return nullptr;
    for (const Folder& folder : folders) {
        for (const Snippet& snippet : folder.snippets)
            if (snippet.abbreviation == abbreviation)
                return &snippet;
        if (const Snippet* found = find_abbreviation(folder.subfolders, abbreviation))
            return found;
    }
    return nullptr;
}

} // namespace satzwerk
