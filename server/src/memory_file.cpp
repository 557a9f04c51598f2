#include "memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace satzwerk::server
{

std::shared_ptr<const MemoryFile> MemoryFile::holding(std::string_view text)
{
    const int fd = ::memfd_create("satzwerk-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return nullptr;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            return nullptr;
        }
        written += static_cast<std::size_t>(n);
    }
    // Nobody can change what is sent from it, not even by mistake.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return std::shared_ptr<const MemoryFile>(new MemoryFile(fd, text.size()));
}

MemoryFile::~MemoryFile()
{
    ::close(fd_);
}

} // namespace satzwerk::server
