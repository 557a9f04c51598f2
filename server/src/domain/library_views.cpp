/*
 * Builds the library JSON a user may see and keeps it for later requests. answer() searches views_
 * by user, then built_ by access key, and builds only when both miss; kept_answer() searches
 * views_ alone and never reads the store. A kept view counts only if its revisions match exactly,
 * so outdated entries simply miss and are overwritten. mutex_ guards both maps and the parsed
 * tree, while store reads, parsing and compression run outside it.
 */
#include "domain/library_views.h"

#include "compression.h"
#include "domain/visibility.h"
#include "security/crypto.h"

#include <algorithm>
#include <vector>

namespace satzwerk::server
{

namespace
{

// Applies to views_ and built_ separately; a full map is emptied as a whole and fills again on
// demand.
constexpr std::size_t max_cached_views = 20000;

// What decides a view besides the tree: users with the same key see the same
// library, so one build serves them all (a department's staff, say).
std::string access_key(const LibraryAccess& access)
{
    if (access.is_admin) {
        return "admin";
    }
    std::vector<std::string> shares;
    shares.reserve(access.shares.size());
    for (const auto& share : access.shares) {
        // The separators keep the parts apart: type "a" with id "bc" and type "ab" with id "c"
        // give different keys.
        shares.push_back(share.type + '\x1f' + share.id);
    }
    // Order and duplicates must not matter: shares B, A, A and shares A, B end up with the same
    // key.
    std::sort(shares.begin(), shares.end());
    shares.erase(std::unique(shares.begin(), shares.end()), shares.end());
    std::string key = "shares";
    for (const auto& share : shares) {
        key += '\x1e';
        key += share;
    }
    return key;
}

} // namespace

LibraryAnswer LibraryViews::answer(const std::string& user_id, std::string_view known, const Revisions* current)
{
    std::optional<View> view;
    if (current) {
        view = find_view(views_, user_id, *current);
    }
    if (!view) {
        // The counters, the user's rights and shares come from one moment, so
        // a view is never filed under a revision it was not built for. The
        // tree may be newer than its counter, which only costs a rebuild later.
        const LibraryAccess access = store_.library_access(user_id);
        // Searched again because these revisions may differ from `current`, or none were passed.
        view = find_view(views_, user_id, access.revisions);
        if (!view) {
            const std::string key = access_key(access);
            view = find_view(built_, key, access.revisions);
            if (!view) {
                view = build(access);
            }
            // Locked only now, since find_view and build take mutex_ themselves. Two threads that
            // miss together may both build; the later one overwrites the entry, and each answers
            // from its own copy.
            std::lock_guard lock(mutex_);
            if (views_.size() >= max_cached_views) {
                views_.clear();
            }
            if (built_.size() >= max_cached_views) {
                built_.clear();
            }
            views_[user_id] = *view;
            built_[key] = *view;
        }
    }
    return answer_for(*view, known);
}

std::optional<LibraryAnswer> LibraryViews::kept_answer(const std::string& user_id, std::string_view known,
                                                       const Revisions& current)
{
    std::lock_guard lock(mutex_);
    if (auto it = views_.find(user_id); it != views_.end() && it->second.revisions == current) {
        return answer_for(it->second, known);
    }
    return std::nullopt;
}

LibraryAnswer LibraryViews::answer_for(const View& view, std::string_view known)
{
    if (!known.empty() && known == view.version) {
        static const auto unchanged = std::make_shared<const std::string>(R"({"unchanged":true})");
        return {unchanged, nullptr, nullptr};
    }
    return {view.body, view.gzip_body, view.gzip_file};
}

std::optional<LibraryViews::View> LibraryViews::find_view(const std::unordered_map<std::string, View>& views,
                                                          const std::string& key, const Revisions& revisions)
{
    std::lock_guard lock(mutex_);
    if (auto it = views.find(key); it != views.end() && it->second.revisions == revisions) {
        // Returned as a copy, so it stays usable after the lock is released and the map is
        // cleared.
        return it->second;
    }
    return std::nullopt;
}

std::shared_ptr<const std::vector<LibFolder>> LibraryViews::tree_at_least(std::int64_t version)
{
    {
        std::lock_guard lock(mutex_);
        if (tree_ && tree_version_ >= version) {
            return tree_;
        }
    }
    const LibraryRecord record = store_.library();
    auto tree = std::make_shared<const std::vector<LibFolder>>(parse_stored_tree(record.folders_json));
    std::lock_guard lock(mutex_);
    // Another thread may have stored a newer tree during the parsing; the comparison keeps tree_
    // from going back to an older one.
    if (record.version > tree_version_) {
        tree_version_ = record.version;
        tree_ = tree;
    }
    return tree;
}

std::shared_ptr<const std::vector<LibFolder>> LibraryViews::tree_at(std::int64_t version)
{
    {
        std::lock_guard lock(mutex_);
        if (tree_ && tree_version_ == version) {
            return tree_;
        }
    }
    const LibraryRecord record = store_.library();
    // Unlike tree_at_least, a newer tree is no substitute here: if 7 is asked for and the store
    // holds 8, the result is null.
    if (record.version != version) {
        return nullptr;
    }
    auto tree = std::make_shared<const std::vector<LibFolder>>(parse_stored_tree(record.folders_json));
    saved(record.version, tree);
    return tree;
}

void LibraryViews::saved(std::int64_t version, std::shared_ptr<const std::vector<LibFolder>> tree)
{
    std::lock_guard lock(mutex_);
    if (version > tree_version_) {
        tree_version_ = version;
        tree_ = std::move(tree);
    }
}

LibraryViews::View LibraryViews::build(const LibraryAccess& access)
{
    const auto tree = tree_at_least(access.revisions.library);
    const std::string folders = write_library_tree(access.is_admin ? *tree : visible_library(*tree, access.shares));
    View view;
    view.revisions = access.revisions;
    // Taken from the folders alone, so when revisions change but the visible library does not, a
    // client that knows this version still gets the short "unchanged" answer.
    view.version = content_fingerprint(folders);
    view.body = std::make_shared<const std::string>(R"({"unchanged":false,"version":")" + view.version +
                                                    R"(","folders":)" + folders + "}");
    view.gzip_body = std::make_shared<const std::string>(gzip(*view.body));
    view.gzip_file = MemoryFile::holding(*view.gzip_body);
    return view;
}

} // namespace satzwerk::server
