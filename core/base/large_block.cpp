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
#endif

} // namespace

LargeBlock::LargeBlock(std::size_t size)
{
#ifdef __linux__
    if (size >= kHugePage) {
        // One huge page more, so the room can start on a huge-page boundary.
        mapped_ = size + kHugePage;
        mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping_ == MAP_FAILED) {
            mapping_ = nullptr;
            throw std::bad_alloc();
        }
        const auto start = (reinterpret_cast<std::uintptr_t>(mapping_) + kHugePage - 1) & ~(kHugePage - 1);
        data_ = reinterpret_cast<char*>(start);
        // The first 2 MB stay in small pages: a short text (most answers
        // are a few bytes) then costs a page or two, not a whole huge page
        // cleared. Beyond that, a hint: small pages when refused.
        ::madvise(data_ + kHugePage, size - kHugePage, MADV_HUGEPAGE);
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

} // namespace satzwerk
