#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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

// Whatever is asked, the memory is whole large pages at a large page's start, mappings of its own
// writable to its last byte, given back to the system with their owner. Written whole, the whole
// large pages within what was asked are advised for large pages, and the one it reaches into only
// in part is not; written in part, none is: a first write there would have the system find and
// zero two megabytes for a few entries.
TEST(LargePageMemory, GivesWholeAlignedLargePagesAdvisedWhereWrittenWhole) {
    using hmi::platform::PageUse;
    struct Case {
        std::size_t asked;
        PageUse use;
        std::size_t advised_pages;
    };
    const Case cases[] = {
        {1, PageUse::kWrittenWhole, 0},
        {kLargePageBytes - 1, PageUse::kWrittenWhole, 0},
        {kLargePageBytes, PageUse::kWrittenWhole, 1},
        {kLargePageBytes + 1, PageUse::kWrittenWhole, 1},
        {5 * kLargePageBytes, PageUse::kWrittenWhole, 5},
        {1, PageUse::kWrittenInPart, 0},
        {kLargePageBytes, PageUse::kWrittenInPart, 0},
        {5 * kLargePageBytes + 1, PageUse::kWrittenInPart, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked << (c.use == PageUse::kWrittenWhole ? " whole" : " in part"));
        hmi::platform::LargePageMemory memory(c.asked, c.use);
        ASSERT_NE(memory.data(), nullptr);
        EXPECT_EQ(memory.size(), (c.asked + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes);
        const auto begin = reinterpret_cast<std::uintptr_t>(memory.data());
        EXPECT_EQ(begin % kLargePageBytes, 0u);
        EXPECT_EQ(OwnMappingOf(begin).begin, begin);
        EXPECT_EQ(OwnMappingOf(begin + memory.size() - 1).end, begin + memory.size());
        for (std::size_t page = 0; page < memory.size() / kLargePageBytes; ++page)
            EXPECT_EQ(AdvisedLarge(begin + page * kLargePageBytes), page < c.advised_pages) << "page " << page;
        std::memset(memory.data(), 0x5a, memory.size());
        EXPECT_EQ(static_cast<unsigned char*>(memory.data())[memory.size() - 1], 0x5a);
    }
}

TEST(LargePageMemory, MovesItsPagesAndNothingAskedIsEmpty) {
    // Nothing, and sizes no memory holds: rounded up to whole large pages they would wrap to nothing.
    for (const std::size_t asked : {std::size_t{0}, SIZE_MAX, SIZE_MAX - kLargePageBytes + 2}) {
        const hmi::platform::LargePageMemory none(asked);
        EXPECT_EQ(none.data(), nullptr) << asked;
        EXPECT_EQ(none.size(), 0u) << asked;
    }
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

// Whether every small page of [begin, begin + bytes) is backed by memory already.
bool Resident(const void* begin, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(begin), bytes, pages.data()) != 0) return false;
    for (const unsigned char resident : pages)
        if ((resident & 1) == 0) return false;
    return true;
}

bool AllZero(const void* begin, std::size_t bytes) {
    const auto* bytes_at = static_cast<const unsigned char*>(begin);
    for (std::size_t k = 0; k < bytes; ++k)
        if (bytes_at[k] != 0) return false;
    return true;
}

// Memory made after pages were prepared is taken from them, front first, already backed, still
// zero and in large pages, however it is to be written; what does not fit in what is left is mapped
// anew, and each piece is given back on its own. A later preparation gives back what the earlier
// one left.
TEST(PreparedLargePages, MemoryMadeNextIsTakenBackedAndZero) {
    hmi::platform::PrepareLargePages(6 * kLargePageBytes);
    hmi::platform::AwaitPreparedLargePages();
    // A size no memory holds takes none of them.
    EXPECT_EQ(hmi::platform::LargePageMemory(SIZE_MAX).data(), nullptr);
    auto first = std::make_unique<hmi::platform::LargePageMemory>(2 * kLargePageBytes);
    hmi::platform::LargePageMemory second(kLargePageBytes + 1, hmi::platform::PageUse::kWrittenInPart);
    const auto first_at = reinterpret_cast<std::uintptr_t>(first->data());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(second.data()), first_at + 2 * kLargePageBytes);
    EXPECT_EQ(second.size(), 2 * kLargePageBytes);
    for (const hmi::platform::LargePageMemory* taken : {first.get(), &second}) {
        EXPECT_TRUE(Resident(taken->data(), taken->size()));
        EXPECT_TRUE(AllZero(taken->data(), taken->size()));
        EXPECT_TRUE(AdvisedLarge(reinterpret_cast<std::uintptr_t>(taken->data())));
    }

    // Two large pages are left: three are mapped anew, untouched.
    hmi::platform::LargePageMemory past(3 * kLargePageBytes);
    const auto past_at = reinterpret_cast<std::uintptr_t>(past.data());
    EXPECT_TRUE(past_at + past.size() <= first_at || past_at >= first_at + 6 * kLargePageBytes);
    EXPECT_FALSE(Resident(past.data(), 4096));

    std::memset(second.data(), 0x5a, second.size());
    first.reset();
    EXPECT_EQ(OwnMappingOf(first_at).begin, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(second.data())[second.size() - 1], 0x5a);

    const std::uintptr_t left = first_at + 4 * kLargePageBytes;
    EXPECT_NE(OwnMappingOf(left).begin, 0u);
    hmi::platform::PrepareLargePages(kLargePageBytes);
    hmi::platform::AwaitPreparedLargePages();
    EXPECT_EQ(OwnMappingOf(left).begin, 0u);
    hmi::platform::LargePageMemory taken_from_new(kLargePageBytes);
    EXPECT_TRUE(Resident(taken_from_new.data(), taken_from_new.size()));
}

// Memory only from the pages prepared: taken from them as any other while they last, and nothing
// once they are gone, or for sizes no memory holds; never mapped anew.
TEST(PreparedLargePages, PreparedMemoryIsTakenOnlyFromThePagesPrepared) {
    using hmi::platform::LargePageMemory;
    hmi::platform::PrepareLargePages(3 * kLargePageBytes);
    hmi::platform::AwaitPreparedLargePages();
    for (const std::size_t asked : {std::size_t{0}, SIZE_MAX, SIZE_MAX - kLargePageBytes + 2, 4 * kLargePageBytes})
        EXPECT_EQ(LargePageMemory::Prepared(asked).data(), nullptr) << asked;
    const LargePageMemory first = LargePageMemory::Prepared(1);
    const LargePageMemory rest = LargePageMemory::Prepared(kLargePageBytes + 1);
    ASSERT_NE(first.data(), nullptr);
    EXPECT_EQ(first.size(), kLargePageBytes);
    EXPECT_EQ(static_cast<const char*>(rest.data()), static_cast<const char*>(first.data()) + kLargePageBytes);
    EXPECT_EQ(rest.size(), 2 * kLargePageBytes);
    for (const LargePageMemory* taken : {&first, &rest}) {
        EXPECT_TRUE(Resident(taken->data(), taken->size()));
        EXPECT_TRUE(AllZero(taken->data(), taken->size()));
    }
    EXPECT_EQ(LargePageMemory::Prepared(1).data(), nullptr);
    EXPECT_NE(LargePageMemory(1).data(), nullptr);
}

}  // namespace
