#pragma once

#include <cstddef>

namespace satzwerk
{

// Room for a text of up to several MB that is filled once and soon freed.
// On Linux it asks for huge pages beyond its first 256 KB where the system
// grants them on request: a fresh block of small pages costs a page fault
// per 4 KB on its first write, which for a large library costs more than
// reading it.
class LargeBlock
{
public:
    explicit LargeBlock(std::size_t size); // throws std::bad_alloc
    ~LargeBlock();
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    char* data() const { return data_; }
    void release(); // frees the room early; data() is null afterwards

private:
    char* data_ = nullptr;
    void* mapping_ = nullptr; // the whole mapping when the room was mapped
    std::size_t mapped_ = 0;
};

// For a text of several MB about to be written into memory just reserved
// (a std::string's): asks for huge pages for the whole 2 MB pages inside
// it, for the same reason. Only a hint; nothing else about the memory
// changes.
void prefer_huge_pages(char* data, std::size_t size);

} // namespace satzwerk
