#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace satzwerk::server
{

// A text copied into an anonymous file in memory, so that the kernel can
// send it to a socket straight from the file's pages (sendfile) instead of
// copying it into fresh socket buffers for every answer.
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

private:
    MemoryFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

    int fd_;
    std::size_t size_;
};

} // namespace satzwerk::server
