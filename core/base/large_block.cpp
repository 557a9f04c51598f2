#include "core/base/large_block.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace satzwerk
{
namespace
{

#ifdef __linux__
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
// The start of the room in small pages: a short text (most answers are a
// few bytes) then costs a page or two, not a whole huge page cleared.
constexpr std::size_t kSmallHead = 256 * 1024;
#endif

} // namespace

LargeBlock::LargeBlock(std::size_t size)
{
#ifdef __linux__
    if (size >= kHugePage) {
        // Placed so that the room's first huge-page boundary comes right
        // after its small head; one huge page more than the room leaves space
        // for that.
        mapped_ = size + kHugePage;
        mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping_ == MAP_FAILED) {
            mapping_ = nullptr;
            throw std::bad_alloc();
        }
        const auto boundary =
            (reinterpret_cast<std::uintptr_t>(mapping_) + kSmallHead + kHugePage - 1) & ~(kHugePage - 1);
        data_ = reinterpret_cast<char*>(boundary - kSmallHead);
        prefer_huge_pages(data_ + kSmallHead, size - kSmallHead); // a hint: small pages when refused
        return;
    }
#endif
    data_ = new char[size];
}

LargeBlock::~LargeBlock()
{
    release();
}

void LargeBlock::release()
{
#ifdef __linux__
    if (mapping_) {
        ::munmap(mapping_, mapped_);
        mapping_ = nullptr;
        data_ = nullptr;
        return;
    }
#endif
    delete[] data_;
    data_ = nullptr;
}

void prefer_huge_pages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size)
{
#ifdef __linux__
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
}

} // namespace satzwerk
