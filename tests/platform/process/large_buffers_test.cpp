#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/large_buffers.h"
#include "platform/large_pages.h"
#include "support/large_page_advice.h"

namespace {

using hmi::platform::kLargePageBytes;

using hmi::platform::kLargeBufferBytes;

// Below the threshold a buffer comes from the heap; from it on, the buffer begins at a large page,
// in a mapping of its own, writable to its last byte, and handed back to the system when freed. Its
// first large page is advised for large pages when the buffer fills it.
TEST(LargeBuffers, LargeOnesHaveLargePagesOfTheirOwnAndSmallOnesComeFromTheHeap) {
    struct Case {
        std::size_t bytes;
        bool large;
        bool advised;
    };
    const Case cases[] = {{1, false, false},
                          {kLargeBufferBytes - 1, false, false},
                          {kLargeBufferBytes, true, false},
                          {kLargeBufferBytes + 1, true, false},
                          {kLargePageBytes, true, true},
                          {5 * kLargePageBytes + 3, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto* const buffer = static_cast<unsigned char*>(hmi::platform::AllocateBuffer(c.bytes));
        ASSERT_NE(buffer, nullptr);
        std::memset(buffer, 0x5a, c.bytes);
        EXPECT_EQ(buffer[c.bytes - 1], 0x5a);
        const auto address = reinterpret_cast<std::uintptr_t>(buffer);
        const OwnMapping mapping = OwnMappingOf(address);
        EXPECT_EQ(address % kLargePageBytes == 0 && mapping.begin == address, c.large);
        EXPECT_EQ(mapping.advised_large, c.advised);
        hmi::platform::FreeBuffer(buffer);
        if (c.large) {
            EXPECT_NE(OwnMappingOf(address).begin, address);
        }
    }
    hmi::platform::FreeBuffer(nullptr);
    // A size no memory holds gets no buffer, neither large pages nor the heap's.
    EXPECT_EQ(hmi::platform::AllocateBuffer(SIZE_MAX), nullptr);
}

// Threads taking and freeing buffers side by side each keep their own: no buffer is handed out
// twice or handed back while its owner still writes it.
TEST(LargeBuffers, ThreadsKeepTheirOwnBuffers) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<int> damaged(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &damaged] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t bytes = round % 2 == 0 ? kLargeBufferBytes + 4096 * round : 4096;
                auto* const buffer = static_cast<unsigned char*>(hmi::platform::AllocateBuffer(bytes));
                if (buffer == nullptr) {
                    ++damaged[t];
                    continue;
                }
                const auto mark = static_cast<unsigned char>(t * kRounds + round);
                std::memset(buffer, mark, bytes);
                std::this_thread::yield();
                for (std::size_t at = 0; at < bytes; at += 4096)
                    if (buffer[at] != mark || buffer[bytes - 1] != mark) ++damaged[t];
                hmi::platform::FreeBuffer(buffer);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(damaged, std::vector<int>(kThreads, 0));
}

}  // namespace
