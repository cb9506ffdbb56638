#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "platform/large_page_memory.h"

namespace {

constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// The mapping holding `address`, its bounds and whether it is advised for large pages, from the
// process's own map.
struct OwnMapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    bool advised_large = false;
};

OwnMapping OwnMappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    OwnMapping found;
    bool inside = false;
    while (std::getline(maps, line)) {
        unsigned long begin = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= begin && at < end;
            if (inside) found = OwnMapping{begin, end, false};
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            found.advised_large = line.find(" hg") != std::string::npos;
            return found;
        }
    }
    return found;
}

// Whatever is asked, the memory is whole large pages at a large page's start, a mapping of its own
// advised for large pages, and writable to its last byte; it goes back to the system with its owner.
TEST(LargePageMemory, GivesWholeAlignedLargePagesOfItsOwn) {
    for (const std::size_t asked :
         {std::size_t{1}, kLargePageBytes - 1, kLargePageBytes, kLargePageBytes + 1, 5 * kLargePageBytes}) {
        SCOPED_TRACE(asked);
        hmi::platform::LargePageMemory memory(asked);
        ASSERT_NE(memory.data(), nullptr);
        EXPECT_EQ(memory.size(), (asked + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes);
        const auto begin = reinterpret_cast<std::uintptr_t>(memory.data());
        EXPECT_EQ(begin % kLargePageBytes, 0u);
        const OwnMapping mapping = OwnMappingOf(memory.data());
        EXPECT_EQ(mapping.begin, begin);
        EXPECT_EQ(mapping.end, begin + memory.size());
        EXPECT_TRUE(mapping.advised_large);
        std::memset(memory.data(), 0x5a, memory.size());
        EXPECT_EQ(static_cast<unsigned char*>(memory.data())[memory.size() - 1], 0x5a);
    }
}

TEST(LargePageMemory, MovesItsPagesAndNothingAskedIsEmpty) {
    EXPECT_EQ(hmi::platform::LargePageMemory(0).data(), nullptr);
    hmi::platform::LargePageMemory first(kLargePageBytes);
    void* const pages = first.data();
    hmi::platform::LargePageMemory second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.data(), pages);
    hmi::platform::LargePageMemory third(kLargePageBytes);
    const void* const replaced = third.data();
    third = std::move(second);
    EXPECT_EQ(third.data(), pages);
    // The pages it held before are handed back.
    EXPECT_NE(OwnMappingOf(replaced).begin, reinterpret_cast<std::uintptr_t>(replaced));
}

}  // namespace
