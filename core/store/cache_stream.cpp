/*
 * Hands folders from the reading side to a writing thread through a queue under one lock. begin()
 * starts the writer, take() feeds it, and finish() marks the end, joins it and returns the
 * folders. The writer streams a folder to the file first and collects it afterwards, so a failed
 * write does not cost the caller that folder.
 */
#include "core/store/cache_stream.h"

#include "core/library/library_text.h"
#include "core/store/files.h"

#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace satzwerk
{

CacheStream::CacheStream(std::filesystem::path folder) : folder_(std::move(folder)) {}

CacheStream::~CacheStream()
{
    // Still joinable means that finish() has not run; destroying a joinable std::thread would end
    // the program.
    if (writing_.joinable()) {
        try {
            finish(false);
        } catch (const std::bad_alloc&) {
        }
    }
}

void CacheStream::begin(std::string_view version)
{
    begun_ = true;
    try {
        writing_ = std::thread(&CacheStream::write, this, std::string(version));
    } catch (const std::system_error&) {
        // no thread to spare: the folders are only collected
    }
}

void CacheStream::take(Folder&& folder)
{
    if (!writing_.joinable()) {
        written_.push_back(std::move(folder));
        return;
    }
    {
        std::lock_guard guard(lock_);
        queue_.push_back(std::move(folder));
    }
    changed_.notify_one();
}

std::optional<Folder> CacheStream::next_folder(bool& keep)
{
    std::unique_lock guard(lock_);
    // The end counts only once the queue is empty: with two folders queued and ended_ set, two
    // more calls return a folder and the third returns nothing.
    changed_.wait(guard, [this] { return !queue_.empty() || ended_; });
    keep = keep_;
    if (queue_.empty())
        return std::nullopt;
    Folder next = std::move(queue_.front());
    queue_.pop_front();
    return next;
}

void CacheStream::write(std::string version)
{
    try {
        write_file(version);
    } catch (...) {
        stored_ = false; // out of memory outside the writing itself: finish() collects what is left
    }
}

void CacheStream::write_file(const std::string& version)
{
    // If this fails before the producer runs, the folders simply stay in queue_ and finish()
    // collects them from there.
    stored_ = store_cache_text(folder_, [&](const platform::WritePiece& piece) {
        CacheTextStream text(version, piece);
        bool writing = true; // no write has failed
        bool keep = false;
        while (std::optional<Folder> next = next_folder(keep)) {
            // After a failed write the loop goes on, because finish() still owes the caller the
            // folders.
            if (writing) {
                try {
                    writing = text.add(*next);
                } catch (const std::bad_alloc&) {
                    writing = false;
                }
            }
            try {
                written_.push_back(std::move(*next));
            } catch (const std::bad_alloc&) {
                lost_ = true;
            }
        }
        // The loop ends only after ended_ was set, so keep holds the caller's final word here.
        return keep && writing && !lost_ && text.finish();
    });
}

CacheStream::Result CacheStream::finish(bool keep)
{
    if (writing_.joinable()) {
        {
            std::lock_guard guard(lock_);
            ended_ = true;
            keep_ = keep;
        }
        changed_.notify_one();
        writing_.join();
    }
    // A writer that stopped early (out of memory) left the rest queued.
    for (Folder& folder : queue_)
        written_.push_back(std::move(folder));
    queue_.clear();
    if (lost_)
        throw std::bad_alloc();
    return Result{std::move(written_), stored_};
}

} // namespace satzwerk
