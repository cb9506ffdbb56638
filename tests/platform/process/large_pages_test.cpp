#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/large_pages.h"
#include "support/large_page_advice.h"

namespace {

using hmi::platform::kLargePageBytes;

// A buffer that begins and ends part-way through large pages: the whole large pages within it
// take the advice, the partial ones at its ends, which other data may share, do not.
TEST(LargePages, AdvisesOnlyTheWholeLargePagesWithinTheRange) {
    const std::size_t mapped = 8 * kLargePageBytes;
    void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    const auto base = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t first_whole = (base + kLargePageBytes) & ~(kLargePageBytes - 1);
    const std::uintptr_t buffer = first_whole - 4096;
    const std::size_t bytes = 3 * kLargePageBytes + 8192;

    hmi::platform::PreferLargePages(reinterpret_cast<void*>(buffer), bytes);
    EXPECT_TRUE(AdvisedLarge(first_whole));
    EXPECT_TRUE(AdvisedLarge(first_whole + 3 * kLargePageBytes - 1));
    EXPECT_FALSE(AdvisedLarge(buffer));
    EXPECT_FALSE(AdvisedLarge(first_whole + 3 * kLargePageBytes));

    // A range within one large page advises nothing.
    hmi::platform::PreferLargePages(reinterpret_cast<void*>(first_whole + 5 * kLargePageBytes + 64),
                                    kLargePageBytes - 128);
    EXPECT_FALSE(AdvisedLarge(first_whole + 5 * kLargePageBytes + 64));
    munmap(mapping, mapped);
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
        const OwnMapping mapping = OwnMappingOf(begin);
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
    EXPECT_NE(OwnMappingOf(reinterpret_cast<std::uintptr_t>(replaced)).begin,
              reinterpret_cast<std::uintptr_t>(replaced));
}

}  // namespace
