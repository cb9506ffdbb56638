#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/freed_memory_reuse.h"

namespace {

// Larger than any block the allocator keeps by its own policy, smaller than a project file's text.
constexpr std::size_t kBytes = std::size_t{48} << 20;

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Takes the block, writes every page and frees it; the page faults that took.
long FaultsOfOneUse() {
    const long before = MinorFaults();
    auto* block = static_cast<char*>(std::malloc(kBytes));
    if (block == nullptr) return -1;
    std::memset(block, 1, kBytes);
    // The writes must happen: a compiler may drop a block that is freed unread.
    asm volatile("" : : "r"(block) : "memory");
    const long faults = MinorFaults() - before;
    std::free(block);
    return faults;
}

// Given back to the system, a freed block faults every page again at its next use; kept, the
// next block of its size faults none of them.
TEST(FreedMemoryReuse, ALargeBlockReusesTheFreedPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own policy";
#endif
    hmi::platform::KeepFreedMemoryForReuse();
    EXPECT_GT(FaultsOfOneUse(), static_cast<long>(kBytes / 4096 / 2)) << "the first use takes fresh pages";
    EXPECT_LT(FaultsOfOneUse(), static_cast<long>(kBytes / 4096 / 16));
}

}  // namespace
