#pragma once

#include "domain/library_tree.h"
#include "memory_file.h"
#include "store/store.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace satzwerk::server
{

// One answer to GET /api/library, built once and shared by every request
// that gets it; `gzip_body` is the same bytes compressed (none for the short
// "unchanged" answer).
struct LibraryAnswer {
    std::shared_ptr<const std::string> body;
    std::shared_ptr<const std::string> gzip_body;
    std::shared_ptr<const MemoryFile> gzip_file; // the same bytes as gzip_body, when the system allows
};

// Each user's visible library, built once per change and kept until the
// library or the access rules move on. Its version is a fingerprint of the
// visible content, so it changes exactly when what the user sees changes,
// also across restarts.
class LibraryViews
{
public:
    explicit LibraryViews(Store& store) : store_(store) {}

    // The body of GET /api/library for this user, shared by every request
    // that gets the same view. With `current` (the store's revisions, read
    // for this request) a view built at those revisions is answered without
    // asking the store again.
    LibraryAnswer answer(const std::string& user_id, std::string_view known, const Revisions* current = nullptr);
    // The same from memory alone: nothing when no view of this user's was
    // built at `current`.
    std::optional<LibraryAnswer> kept_answer(const std::string& user_id, std::string_view known,
                                             const Revisions& current);

    // The whole tree at exactly this library version (kept from the last
    // build or save), or nothing when the library is at another version.
    std::shared_ptr<const std::vector<LibFolder>> tree_at(std::int64_t version);
    // Keeps the tree a save has just stored.
    void saved(std::int64_t version, std::shared_ptr<const std::vector<LibFolder>> tree);

private:
    struct View {
        Revisions revisions;
        std::string version;
        std::shared_ptr<const std::string> body;
        std::shared_ptr<const std::string> gzip_body;
        std::shared_ptr<const MemoryFile> gzip_file;
    };

    // The view kept under `key` in `views` (by user, or built_ by access key)
    // when it was built at `revisions`.
    std::optional<View> find_view(const std::unordered_map<std::string, View>& views, const std::string& key,
                                  const Revisions& revisions);
    std::shared_ptr<const std::vector<LibFolder>> tree_at_least(std::int64_t version);
    View build(const LibraryAccess& access);
    static LibraryAnswer answer_for(const View& view, std::string_view known);

    Store& store_;
    std::mutex mutex_; // guards the two members below, never held across a store call
    std::int64_t tree_version_ = -1;
    std::shared_ptr<const std::vector<LibFolder>> tree_;
    std::unordered_map<std::string, View> views_; // by user
    std::unordered_map<std::string, View> built_; // by what decides a view (access_key)
};

} // namespace satzwerk::server
