#pragma once

#include "core/library/library.h"
#include "core/library/library_json.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace satzwerk
{

// Writes library-cache.json while a library answer is still being read: the
// folders handed over as the reader finishes them are written on a thread
// of their own into a temporary file, which takes the old file's place only
// when the answer turns out to be a new library. Without a thread to spare
// the folders are only collected. One answer per object.
class CacheStream : public FolderSink
{
public:
    explicit CacheStream(std::filesystem::path folder);
    ~CacheStream() override; // an unfinished file is dropped
    CacheStream(const CacheStream&) = delete;
    CacheStream& operator=(const CacheStream&) = delete;

    void begin(std::string_view version) override;
    void take(Folder&& folder) override;
    bool begun() const { return begun_; }

    struct Result {
        std::vector<Folder> folders; // all taken, in order
        bool stored;                 // the file is in place
    };
    // Waits for the writing to end; with `keep` the file is put in place,
    // otherwise the old one stays. Throws std::bad_alloc when a folder was
    // lost for want of memory.
    Result finish(bool keep);

private:
    void write(std::string version); // the writing thread
    void write_file(const std::string& version);
    std::optional<Folder> next_folder(bool& keep);

    std::filesystem::path folder_;
    bool begun_ = false;
    std::thread writing_;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Folder> queue_; // taken, not yet written
    bool ended_ = false;
    bool keep_ = false;

    // The writing thread's until it is joined.
    std::vector<Folder> written_;
    bool stored_ = false;
    bool lost_ = false;
};

} // namespace satzwerk
