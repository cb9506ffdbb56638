#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>

#include "platform/large_pages.h"
#include "support/large_page_advice.h"

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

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
