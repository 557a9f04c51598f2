#include "domain/library_views.h"

#include "domain/visibility.h"
#include "security/crypto.h"

namespace satzwerk::server
{

namespace
{

constexpr std::size_t max_cached_views = 20000;

} // namespace

std::string LibraryViews::answer(const UserRecord& user, std::string_view known)
{
    // Read the counters before the data: a view is never filed under a newer
    // revision than the data it was built from.
    const Revisions revisions = store_.revisions();
    std::string version;
    std::shared_ptr<const std::string> body;
    {
        std::lock_guard lock(mutex_);
        if (auto it = views_.find(user.id); it != views_.end() && it->second.revisions == revisions) {
            version = it->second.version;
            body = it->second.body;
        }
    }
    if (!body) {
        View view = build(user, revisions);
        version = view.version;
        body = view.body;
        std::lock_guard lock(mutex_);
        if (views_.size() >= max_cached_views) {
            views_.clear();
        }
        views_[user.id] = std::move(view);
    }
    if (!known.empty() && known == version) {
        return R"({"unchanged":true})";
    }
    return *body;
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
    if (record.version > tree_version_) {
        tree_version_ = record.version;
        tree_ = tree;
    }
    return tree;
}

LibraryViews::View LibraryViews::build(const UserRecord& user, const Revisions& revisions)
{
    const auto tree = tree_at_least(revisions.library);
    const std::string folders =
        write_library_tree(user.is_admin ? *tree : visible_library(*tree, store_.shares_for_user(user.id)));
    View view;
    view.revisions = revisions;
    view.version = content_fingerprint(folders);
    view.body = std::make_shared<const std::string>(R"({"unchanged":false,"version":")" + view.version +
                                                    R"(","folders":)" + folders + "}");
    return view;
}

} // namespace satzwerk::server
