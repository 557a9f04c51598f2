#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace satzwerk::server
{

// A text copied into an unnamed file, so that the kernel can send it to a
// socket straight from the file's pages (sendfile) instead of copying it
// into fresh socket buffers for every answer. Nothing writes to the file
// after it is made.
class MemoryFile
{
public:
    // Nothing when the system gives no such file (the text is then sent
    // from its buffer as before).
    static std::shared_ptr<const MemoryFile> holding(std::string_view text);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }
    std::size_t size() const { return size_; }

    // The same bytes behind `head` in a file of their own, so that an answer
    // goes out in one call. Made on the first call and kept; nothing for any
    // other head than that first one (so that no caller can make us copy the
    // file again and again), or when no file can be made.
    std::shared_ptr<const MemoryFile> behind(std::string_view head) const;

private:
    MemoryFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

    int fd_;
    std::size_t size_;
    // The copy behind a head: made by the first caller, then never changed.
    enum class Copy { none, making, made };
    mutable std::atomic<Copy> copy_{Copy::none};
    mutable std::string head_;                         // set before copy_ is made
    mutable std::shared_ptr<const MemoryFile> headed_; // the same
};

} // namespace satzwerk::server
