/*
 * Works out what changed between two states of the library and replays such changes. Trees are
 * first flattened into records by id plus the order at the top, so an item can be found in both
 * states wherever it sits. Two flat states give a delta, which apply_delta can replay, and a list
 * of changes for people, which is then shortened to a summary, expanded to details or reduced to
 * ids. Successive deltas and summaries can be merged into one step. Parent links are derived data:
 * after a delta they are rebuilt from the folders' child lists.
 */
#include "domain/library_history.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace satzwerk::server
{

namespace
{

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Limit on the items listed per kind in a summary; the count beside them still covers all of them.
// A merged summary keeps to the same limit.
constexpr std::size_t summary_items = 10;

// Stores each relation twice: the child's id in the folder's ordered list, and the folder's id in
// the child's record. Ids have to be unique across the tree, since two items of one kind with the
// same id would share a record.
void flatten_into(FlatLibrary& flat, const LibFolder& folder, const std::string& parent)
{
    // The reference is still used after the recursion has added more folders, so the container
    // must keep references valid on insertion, as std::map and std::unordered_map do.
    FlatLibrary::Folder& record = flat.folders[folder.id];
    record.name = folder.name;
    record.parent = parent;
    record.snippets.reserve(folder.snippets.size());
    for (const auto& s : folder.snippets) {
        record.snippets.push_back(s.id);
        flat.snippets[s.id] = {s.name, s.html, s.text, folder.id, s.abbreviation};
    }
    for (const auto& sub : folder.subfolders) {
        record.subfolders.push_back(sub.id);
        flatten_into(flat, sub, folder.id);
    }
}

LibFolder unflatten_folder(const FlatLibrary& flat, const std::string& id, std::size_t depth)
{
    LibFolder folder;
    folder.id = id;
    const auto it = flat.folders.find(id);
    // Past depth 1000 a folder comes back with its id alone. This ends the recursion if damaged
    // lists form a circle, such as A listing B and B listing A.
    if (it == flat.folders.end() || depth > 1000) {
        return folder;
    }
    folder.name = it->second.name;
    for (const auto& sid : it->second.snippets) {
        // An id in the list without a snippet record is skipped, so a gap in the data costs that
        // entry and not the whole tree.
        if (const auto s = flat.snippets.find(sid); s != flat.snippets.end()) {
            folder.snippets.push_back({sid, s->second.name, s->second.html, s->second.text, s->second.abbreviation});
        }
    }
    for (const auto& fid : it->second.subfolders) {
        if (flat.folders.contains(fid)) {
            folder.subfolders.push_back(unflatten_folder(flat, fid, depth + 1));
        }
    }
    return folder;
}

// Parents are not part of a delta: they follow from the folders' lists.
void derive_parents(FlatLibrary& flat)
{
    // A folder that moved to the top is in no child list any more, so the loop below would not
    // touch it and it would keep its old parent. Clearing the top folders first prevents that.
    for (const auto& id : flat.top) {
        if (auto it = flat.folders.find(id); it != flat.folders.end()) {
            it->second.parent.clear();
        }
    }
    for (const auto& [id, folder] : flat.folders) {
        for (const auto& sid : folder.snippets) {
            if (auto s = flat.snippets.find(sid); s != flat.snippets.end()) {
                s->second.folder = id;
            }
        }
        for (const auto& fid : folder.subfolders) {
            if (auto f = flat.folders.find(fid); f != flat.folders.end()) {
                f->second.parent = id;
            }
        }
    }
}

// Climbs from the folder to the top, then joins the names in reverse: folder B inside A gives "A ›
// B". An empty id, the parent of a top folder, gives an empty path. The climb ends at an unknown
// folder with the names found so far, and after 1000 steps if the parents form a circle.
std::string path_of(const FlatLibrary& flat, const std::string& folder_id)
{
    std::vector<const std::string*> names;
    std::string id = folder_id;
    for (std::size_t guard = 0; !id.empty() && guard < 1000; ++guard) {
        const auto it = flat.folders.find(id);
        if (it == flat.folders.end()) {
            break;
        }
        names.push_back(&it->second.name);
        id = it->second.parent;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) {
            path += " › ";
        }
        path += **it;
    }
    return path;
}

// The items of `after` (an ordered list of ids) whose order relative to the
// other items both lists hold has changed: those outside a longest run that
// kept its order. One item moved up marks that item, not its neighbours.
std::vector<std::string> reordered(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    // The keys are views into the strings of before, which outlives the map. With A B C D before
    // and D A B C after, the old positions in new order are 3 0 1 2; the longest rising run is 0 1
    // 2, so D alone is reported.
    std::unordered_map<std::string_view, std::size_t> old_index;
    for (std::size_t i = 0; i < before.size(); ++i) {
        old_index.emplace(before[i], i);
    }
    // Ids that before lacks are left out here: they are new to this list, and compare_libraries
    // recognises them as added or as having changed folder.
    std::vector<std::pair<std::size_t, const std::string*>> common;
    for (const auto& id : after) {
        if (const auto it = old_index.find(id); it != old_index.end()) {
            common.emplace_back(it->second, &id);
        }
    }
    // Longest increasing subsequence of the old positions (patience sort).
    std::vector<std::size_t> tails; // index into common
    std::vector<std::ptrdiff_t> parent(common.size(), -1);
    for (std::size_t i = 0; i < common.size(); ++i) {
        // The entry at place k of tails ends a rising run of length k + 1 and has the smallest old
        // position found for that length. These positions rise along tails, which lower_bound
        // relies on. For 3 0 1 2, the 3 starts a run, 0 replaces it, and 1 and 2 extend it to
        // length three.
        const auto pos = std::lower_bound(tails.begin(), tails.end(), common[i].first,
                                          [&](std::size_t t, std::size_t value) { return common[t].first < value; });
        // The predecessor has to be noted now, because later entries overwrite tails and its final
        // content need not be a run itself.
        if (pos != tails.begin()) {
            parent[i] = static_cast<std::ptrdiff_t>(*(pos - 1));
        }
        if (pos == tails.end()) {
            tails.push_back(i);
        } else {
            *pos = i;
        }
    }
    std::vector<bool> kept(common.size(), false);
    // Follows the predecessors back from the end of the longest run until -1. With no common items
    // it starts at -1 and marks nothing.
    for (auto i = tails.empty() ? std::ptrdiff_t{-1} : static_cast<std::ptrdiff_t>(tails.back()); i >= 0;
         i = parent[static_cast<std::size_t>(i)]) {
        kept[static_cast<std::size_t>(i)] = true;
    }
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < common.size(); ++i) {
        if (!kept[i]) {
            moved.push_back(*common[i].second);
        }
    }
    return moved;
}

const std::vector<std::string>& children(const FlatLibrary& flat, const std::string& parent, bool snippets)
{
    // Static because a reference is returned. It stands in for the snippets of the top level,
    // which holds folders alone, and for the lists of an unknown folder.
    static const std::vector<std::string> none;
    if (parent.empty()) {
        return snippets ? none : flat.top;
    }
    const auto it = flat.folders.find(parent);
    if (it == flat.folders.end()) {
        return none;
    }
    return snippets ? it->second.snippets : it->second.subfolders;
}

ordered_json item_json(const ChangedItem& item)
{
    ordered_json out{{"type", item.type}, {"id", item.id}, {"name", item.name}, {"path", item.path}};
    // An empty path is left out: that is the case for items that did not move and for folders that
    // came from the top level.
    if (!item.from_path.empty()) {
        out["fromPath"] = item.from_path;
    }
    return out;
}

ordered_json kind_summary(const std::vector<ChangedItem>& items)
{
    ordered_json list = ordered_json::array();
    for (std::size_t i = 0; i < items.size() && i < summary_items; ++i) {
        list.push_back(item_json(items[i]));
    }
    return {{"count", items.size()}, {"items", std::move(list)}};
}

// A snippet's content as a delta and the details keep it; the abbreviation
// only when set, like everywhere else.
template <class Json = json> Json snippet_json(const FlatLibrary::Snippet& s)
{
    // Deltas are built with json, which sorts its keys; the details use ordered_json and so show
    // the fields in the order given here.
    Json out{{"name", s.name}, {"html", s.html}, {"text", s.text}};
    if (!s.abbreviation.empty()) {
        out["abbreviation"] = s.abbreviation;
    }
    return out;
}

// The keys of a summary, which merge_summaries looks up by name, so they have to match those that
// change_summary writes.
constexpr const char* kinds[] = {"added", "changed", "moved", "removed"};

} // namespace

FlatLibrary flatten(const std::vector<LibFolder>& folders)
{
    FlatLibrary flat;
    flat.top.reserve(folders.size());
    for (const auto& folder : folders) {
        flat.top.push_back(folder.id);
        flatten_into(flat, folder, "");
    }
    return flat;
}

FlatLibrary rebuild_state(const std::string& base_json, const std::vector<std::string>& deltas_json)
{
    // The deltas have to come in the order they were made, oldest first, because each replaces
    // whole records and the last one wins. With no deltas the result is the base state; a delta
    // that is not valid JSON throws.
    FlatLibrary library = flatten(parse_stored_tree(base_json));
    for (const auto& delta : deltas_json) {
        apply_delta(library, json::parse(delta));
    }
    return library;
}

std::vector<LibFolder> unflatten(const FlatLibrary& library)
{
    std::vector<LibFolder> folders;
    for (const auto& id : library.top) {
        if (library.folders.contains(id)) {
            folders.push_back(unflatten_folder(library, id, 0));
        }
    }
    return folders;
}

json library_delta(const FlatLibrary& before, const FlatLibrary& after)
{
    json delta = json::object();
    // Any change at the top, even of order alone, stores the full list of ids.
    if (before.top != after.top) {
        delta["top"] = after.top;
    }
    json folders = json::object();
    for (const auto& [id, f] : after.folders) {
        const auto old = before.folders.find(id);
        // A folder is written whole, with both lists, as soon as one part differs. Moving a
        // snippet from A to B therefore writes A and B, since both lists changed. A differing
        // parent is no reason to write the folder: the lists already tell it.
        if (old == before.folders.end() || old->second.name != f.name || old->second.snippets != f.snippets ||
            old->second.subfolders != f.subfolders) {
            folders[id] = {{"name", f.name}, {"snippets", f.snippets}, {"subfolders", f.subfolders}};
        }
    }
    json snippets = json::object();
    for (const auto& [id, s] : after.snippets) {
        const auto old = before.snippets.find(id);
        if (old == before.snippets.end() || !old->second.same_content(s)) {
            snippets[id] = snippet_json(s);
        }
    }
    // Removals need lists of their own, because an item missing from the delta's records means
    // that it did not change.
    json removed_folders = json::array();
    for (const auto& [id, f] : before.folders) {
        if (!after.folders.contains(id)) {
            removed_folders.push_back(id);
        }
    }
    json removed_snippets = json::array();
    for (const auto& [id, s] : before.snippets) {
        if (!after.snippets.contains(id)) {
            removed_snippets.push_back(id);
        }
    }
    // Empty groups are left out, so two equal states give an empty object. Readers of a delta take
    // a missing group as no change.
    if (!folders.empty()) {
        delta["folders"] = std::move(folders);
    }
    if (!snippets.empty()) {
        delta["snippets"] = std::move(snippets);
    }
    if (!removed_folders.empty()) {
        delta["removedFolders"] = std::move(removed_folders);
    }
    if (!removed_snippets.empty()) {
        delta["removedSnippets"] = std::move(removed_snippets);
    }
    return delta;
}

void apply_delta(FlatLibrary& library, const json& delta)
{
    if (const auto it = delta.find("top"); it != delta.end()) {
        library.top = it->get<std::vector<std::string>>();
    }
    if (const auto it = delta.find("removedFolders"); it != delta.end()) {
        for (const auto& id : *it) {
            library.folders.erase(id.get<std::string>());
        }
    }
    if (const auto it = delta.find("removedSnippets"); it != delta.end()) {
        for (const auto& id : *it) {
            library.snippets.erase(id.get<std::string>());
        }
    }
    if (const auto it = delta.find("folders"); it != delta.end()) {
        // New and changed folders take the same way, as operator[] creates a missing record. Each
        // field is replaced whole, and at() throws when one is absent instead of leaving an empty
        // name or list.
        for (const auto& [id, f] : it->items()) {
            auto& record = library.folders[id];
            record.name = f.at("name").get<std::string>();
            record.snippets = f.at("snippets").get<std::vector<std::string>>();
            record.subfolders = f.at("subfolders").get<std::vector<std::string>>();
        }
    }
    if (const auto it = delta.find("snippets"); it != delta.end()) {
        for (const auto& [id, s] : it->items()) {
            auto& record = library.snippets[id];
            record.name = s.at("name").get<std::string>();
            record.html = s.at("html").get<std::string>();
            record.text = s.at("text").get<std::string>();
            record.abbreviation = s.value("abbreviation", std::string()); // none in older deltas
        }
    }
    // Has to come last, when records and lists are final; path_of and compare_libraries depend on
    // these links.
    derive_parents(library);
}

json merge_deltas(const json& earlier, const json& later)
{
    // The merged delta, applied to the state before earlier, has the effect of both in turn. It
    // starts as a copy of earlier, or empty if that is no object, and later overrides it piece by
    // piece.
    json merged = earlier.is_object() ? earlier : json::object();
    if (const auto it = later.find("top"); it != later.end()) {
        merged["top"] = *it;
    }
    const auto merge_kind = [&](const char* records, const char* removed) {
        // Collects the removals that still hold at the end. A record in later takes its id out
        // again, and a removal in later deletes the record kept from earlier, so later's word on
        // an id decides.
        std::set<std::string> gone;
        if (const auto it = merged.find(removed); it != merged.end()) {
            for (const auto& id : *it) {
                gone.insert(id.get<std::string>());
            }
        }
        if (const auto it = later.find(records); it != later.end()) {
            for (const auto& [id, record] : it->items()) {
                // The whole record is replaced, as a delta carries no partial ones; the group is
                // created if earlier had none.
                merged[records][id] = record;
                gone.erase(id);
            }
        }
        if (const auto it = later.find(removed); it != later.end()) {
            for (const auto& id : *it) {
                const auto key = id.get<std::string>();
                if (const auto r = merged.find(records); r != merged.end()) {
                    r->erase(key);
                }
                // Noted even for an item that earlier had just added: from the deltas alone it
                // cannot be told whether the starting state held it, and apply_delta erases a
                // missing id without effect.
                gone.insert(key);
            }
        }
        // Removing records may have emptied the group; dropping it keeps the form that
        // library_delta produces.
        if (const auto r = merged.find(records); r != merged.end() && r->empty()) {
            merged.erase(records);
        }
        if (gone.empty()) {
            merged.erase(removed);
        } else {
            merged[removed] = json(std::vector<std::string>(gone.begin(), gone.end()));
        }
    };
    merge_kind("folders", "removedFolders");
    merge_kind("snippets", "removedSnippets");
    return merged;
}

LibraryChanges compare_libraries(const FlatLibrary& before, const FlatLibrary& after)
{
    LibraryChanges changes;
    // Folders and snippets in a stable order: the order of the new tree,
    // then what was removed in the order of the old one.
    const auto walk = [](const FlatLibrary& flat, auto&& visit_folder, auto&& visit_snippet) {
        // The stack is filled in reverse so that the first folder comes off first. With A and B at
        // the top and C inside A, the visits go A, C, B.
        std::vector<std::string> stack(flat.top.rbegin(), flat.top.rend());
        while (!stack.empty()) {
            const std::string id = std::move(stack.back());
            stack.pop_back();
            const auto it = flat.folders.find(id);
            if (it == flat.folders.end()) {
                continue;
            }
            visit_folder(id, it->second);
            for (const auto& sid : it->second.snippets) {
                if (const auto s = flat.snippets.find(sid); s != flat.snippets.end()) {
                    visit_snippet(sid, s->second);
                }
            }
            // Placed above the siblings still waiting, so a folder's whole subtree is visited
            // before the next sibling.
            stack.insert(stack.end(), it->second.subfolders.rbegin(), it->second.subfolders.rend());
        }
    };

    // Items whose order among their siblings changed, per list in the new tree.
    std::unordered_set<std::string> moved_folders;
    std::unordered_set<std::string> moved_snippets;
    const auto mark_reordered = [&](const std::string& parent) {
        // A folder that is new in after has no earlier order to compare with. The empty parent
        // stands for the top level, which exists in both states but has no snippets, hence the
        // stricter test for those below.
        if (parent.empty() || before.folders.contains(parent)) {
            for (auto& id : reordered(children(before, parent, false), children(after, parent, false))) {
                moved_folders.insert(std::move(id));
            }
        }
        if (!parent.empty() && before.folders.contains(parent)) {
            for (auto& id : reordered(children(before, parent, true), children(after, parent, true))) {
                moved_snippets.insert(std::move(id));
            }
        }
    };
    mark_reordered("");
    for (const auto& [id, f] : after.folders) {
        mark_reordered(id);
    }

    walk(
        after,
        [&](const std::string& id, const FlatLibrary::Folder& f) {
            const auto old = before.folders.find(id);
            ChangedItem item{"folder", id, f.name, path_of(after, f.parent), ""};
            // An added item ends here: there is no old record for the tests that follow to read.
            if (old == before.folders.end()) {
                changes.added.push_back(std::move(item));
                return;
            }
            // The tests do not exclude each other: a folder both renamed and moved appears in both
            // lists. That is why the item is copied here and moved into the list further down.
            if (old->second.name != f.name) {
                changes.changed.push_back(item);
            }
            // A changed order under the same parent counts as a move too; from_path then names the
            // same folder as path.
            if (old->second.parent != f.parent || moved_folders.contains(id)) {
                item.from_path = path_of(before, old->second.parent);
                changes.moved.push_back(std::move(item));
            }
        },
        [&](const std::string& id, const FlatLibrary::Snippet& s) {
            const auto old = before.snippets.find(id);
            ChangedItem item{"snippet", id, s.name, path_of(after, s.folder), ""};
            if (old == before.snippets.end()) {
                changes.added.push_back(std::move(item));
                return;
            }
            if (!old->second.same_content(s)) {
                changes.changed.push_back(item);
            }
            // A snippet that travels along with its folder is not moved itself, since the id of
            // the folder holding it stays the same.
            if (old->second.folder != s.folder || moved_snippets.contains(id)) {
                item.from_path = path_of(before, old->second.folder);
                changes.moved.push_back(std::move(item));
            }
        });
    // Removed items exist in the old state alone, so their paths come from there. Contents that
    // vanish with a folder are listed one by one: a folder deleted with three snippets gives four
    // entries.
    walk(
        before,
        [&](const std::string& id, const FlatLibrary::Folder& f) {
            if (!after.folders.contains(id)) {
                changes.removed.push_back({"folder", id, f.name, path_of(before, f.parent), ""});
            }
        },
        [&](const std::string& id, const FlatLibrary::Snippet& s) {
            if (!after.snippets.contains(id)) {
                changes.removed.push_back({"snippet", id, s.name, path_of(before, s.folder), ""});
            }
        });
    return changes;
}

ordered_json change_summary(const LibraryChanges& changes)
{
    return {{"added", kind_summary(changes.added)},
            {"changed", kind_summary(changes.changed)},
            {"moved", kind_summary(changes.moved)},
            {"removed", kind_summary(changes.removed)}};
}

ordered_json merge_summaries(const json& earlier, const json& later)
{
    ordered_json merged = ordered_json::object();
    for (const char* kind : kinds) {
        std::size_t count = 0;
        ordered_json items = ordered_json::array();
        std::set<std::pair<std::string, std::string>> seen;
        // The later part goes first, so its items take the places in the list first, and an item
        // found in both keeps its newer name and path.
        for (const json* part : {&later, &earlier}) {
            const auto it = part->find(kind);
            if (it == part->end() || !it->is_object()) {
                continue;
            }
            // Counts are added up, 3 and 4 giving 7, even when an item occurs in both parts: the
            // shortened lists could not show every overlap.
            count += it->value("count", std::size_t{0});
            for (const auto& item : it->value("items", json::array())) {
                // The type belongs to the key so that a folder and a snippet with the same id are
                // not taken for one item.
                auto key = std::make_pair(item.value("type", ""), item.value("id", ""));
                if (items.size() < summary_items && seen.insert(std::move(key)).second) {
                    items.push_back(ordered_json::parse(item.dump()));
                }
            }
        }
        merged[kind] = {{"count", count}, {"items", std::move(items)}};
    }
    // Taken from later alone, because the merged step ends in later's state and an earlier restore
    // no longer describes it.
    if (const auto it = later.find("restoredFrom"); it != later.end()) {
        merged["restoredFrom"] = *it;
    }
    return merged;
}

ordered_json change_details(const LibraryChanges& changes, const FlatLibrary& before, const FlatLibrary& after)
{
    const auto list = [](const std::vector<ChangedItem>& items) {
        ordered_json out = ordered_json::array();
        for (const auto& item : items) {
            out.push_back(item_json(item));
        }
        return out;
    };
    // The changes must come from comparing these same two states: at() throws for an id that is
    // missing, and an item counts as changed when both states hold it. Unlike a summary, the lists
    // here are complete.
    ordered_json changed = ordered_json::array();
    for (const auto& item : changes.changed) {
        ordered_json entry = item_json(item);
        if (item.type == "snippet") {
            const auto& old = before.snippets.at(item.id);
            const auto& now = after.snippets.at(item.id);
            entry["before"] = snippet_json<ordered_json>(old);
            entry["after"] = snippet_json<ordered_json>(now);
        } else {
            // A new name is the one thing that puts a folder among the changed items, so there is
            // nothing else to show for it.
            entry["before"] = {{"name", before.folders.at(item.id).name}};
            entry["after"] = {{"name", after.folders.at(item.id).name}};
        }
        changed.push_back(std::move(entry));
    }
    return {{"added", list(changes.added)},
            {"changed", std::move(changed)},
            {"moved", list(changes.moved)},
            {"removed", list(changes.removed)}};
}

std::vector<std::string> touched_ids(const LibraryChanges& changes, const FlatLibrary& before, const FlatLibrary& after)
{
    // The set drops repeats, as when an item is both changed and moved, and gives the ids in
    // sorted order.
    std::set<std::string> ids;
    const auto holder = [&](const ChangedItem& item) {
        if (item.type != "snippet") {
            return;
        }
        // Both states are asked, so a snippet moved from A to B adds A and B besides its own id,
        // and the step can be found under either folder. For a folder its own id is enough; its
        // parent is not added.
        for (const FlatLibrary* flat : {&before, &after}) {
            if (const auto s = flat->snippets.find(item.id); s != flat->snippets.end()) {
                ids.insert(s->second.folder);
            }
        }
    };
    for (const auto* kind : {&changes.added, &changes.changed, &changes.moved, &changes.removed}) {
        for (const auto& item : *kind) {
            ids.insert(item.id);
            holder(item);
        }
    }
    return {ids.begin(), ids.end()};
}

} // namespace satzwerk::server
