#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/large_pages.h"

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

// Whether the mapping holding `address` is advised for large pages, from the process's own map.
bool AdvisedLarge(std::uintptr_t address) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long begin = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = address >= begin && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag)
                if (flag == "hg") return true;
            return false;
        }
    }
    return false;
}

// A buffer that begins and ends part-way through large pages: the whole large pages within it
// take the advice, the partial ones at its ends, which other data may share, do not.
TEST(LargePages, AdvisesOnlyTheWholeLargePagesWithinTheRange) {
    const std::size_t mapped = 8 * kLargePage;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    const auto base = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t first_whole = (base + kLargePage) & ~(kLargePage - 1);
    const std::uintptr_t buffer = first_whole - 4096;
    const std::size_t bytes = 3 * kLargePage + 8192;

    hmi::platform::PreferLargePages(reinterpret_cast<void*>(buffer), bytes);
    EXPECT_TRUE(AdvisedLarge(first_whole));
    EXPECT_TRUE(AdvisedLarge(first_whole + 3 * kLargePage - 1));
    EXPECT_FALSE(AdvisedLarge(buffer));
    EXPECT_FALSE(AdvisedLarge(first_whole + 3 * kLargePage));

    // A range within one large page advises nothing.
    hmi::platform::PreferLargePages(reinterpret_cast<void*>(first_whole + 5 * kLargePage + 64), kLargePage - 128);
    EXPECT_FALSE(AdvisedLarge(first_whole + 5 * kLargePage + 64));
    munmap(mapping, mapped);
}

}  // namespace
