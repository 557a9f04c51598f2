#include "core/base/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace satzwerk
{
namespace
{

constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;

// The kernel's flags for the mapping that holds `address`, e.g. "rd wr mr mw me ac hg".
std::string mapping_flags(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + ' ';
        }
    }
    return "";
}

// Only Linux builds ask for huge pages (a Windows build under Wine would
// still read the host's setting).
bool huge_pages_on_request()
{
#ifdef __linux__
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[never]") == std::string::npos && !text.empty();
#else
    return false;
#endif
}

TEST(PreferHugePages, MarksTheWholeHugePagesInsideATextAndLeavesItsContent)
{
    if (!huge_pages_on_request())
        GTEST_SKIP() << "this system gives no huge pages";
    std::string text(7 * kHugePage / 2, 'x');
    prefer_huge_pages(text.data(), text.size());
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const auto first_whole = (begin + kHugePage - 1) & ~(kHugePage - 1);
    EXPECT_NE(mapping_flags(first_whole).find(" hg "), std::string::npos);
    EXPECT_NE(mapping_flags(first_whole + kHugePage).find(" hg "), std::string::npos);
    // The text's unaligned head is left as it was.
    if (first_whole != begin) {
        EXPECT_EQ(mapping_flags(begin).find(" hg "), std::string::npos);
    }
    EXPECT_EQ(text, std::string(7 * kHugePage / 2, 'x'));
}

TEST(PreferHugePages, IgnoresTextsWithoutAWholeHugePage)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{kHugePage}}) {
        std::string text(size, 'y');
        prefer_huge_pages(text.data(), text.size());
        EXPECT_EQ(text, std::string(size, 'y'));
    }
}

} // namespace
} // namespace satzwerk
