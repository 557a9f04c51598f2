#include "memory_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace satzwerk::server
{

namespace
{

// An unnamed file on a disk's file system where there is one: the kernel
// keeps such a file's pages in large pieces and sends from them with less
// work per answer than from a memory file's (which is the fall-back). Made
// with O_TMPFILE and O_EXCL, it never gets a name, so no other process can
// open it.
int unnamed_file()
{
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') {
        folder = "/var/tmp";
    }
    const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC | O_EXCL, 0600);
    if (fd >= 0) {
        return fd;
    }
    return ::memfd_create("satzwerk-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool write_all(int fd, std::string_view text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole file read back into `out`.
bool read_all(int fd, std::size_t size, char* out)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A memory file is sealed as well: nobody can change what is sent from it,
// not even by mistake. (A file on disk cannot be sealed; nothing but this
// process can reach it.)
void seal(int fd)
{
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
}

} // namespace

std::shared_ptr<const MemoryFile> MemoryFile::holding(std::string_view text)
{
    const int fd = unnamed_file();
    if (fd < 0) {
        return nullptr;
    }
    if (!write_all(fd, text)) {
        ::close(fd);
        return nullptr;
    }
    seal(fd);
    return std::shared_ptr<const MemoryFile>(new MemoryFile(fd, text.size()));
}

std::shared_ptr<const MemoryFile> MemoryFile::behind(std::string_view head) const
{
    Copy state = copy_.load(std::memory_order_acquire);
    if (state == Copy::none && copy_.compare_exchange_strong(state, Copy::making, std::memory_order_acquire)) {
        // Written in one piece, so that the kernel keeps it in large pages.
        std::string whole(head);
        whole.resize(head.size() + size_);
        const int fd = read_all(fd_, size_, whole.data() + head.size()) ? unnamed_file() : -1;
        if (fd >= 0) {
            if (write_all(fd, whole)) {
                seal(fd);
                headed_.reset(new MemoryFile(fd, head.size() + size_));
            } else {
                ::close(fd);
            }
        }
        head_ = head;
        copy_.store(Copy::made, std::memory_order_release);
        return headed_;
    }
    // While another call makes it, the answer goes out as before.
    return state == Copy::made && head_ == head ? headed_ : nullptr;
}

MemoryFile::~MemoryFile()
{
    ::close(fd_);
}

} // namespace satzwerk::server
