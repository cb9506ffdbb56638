#include "display/decode_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// A reservation that does not fit waits until enough is given back, a hold grows only into room
// free now, and more than the whole is refused at once with the decoder's reason.
TEST(DecodeMemory, ReservationsWaitForRoomAndNeverPassTheWhole) {
    DecodeMemory memory(100);
    DecodeMemory::Hold first = memory.Reserve(60);
    try {
        memory.Reserve(101);
        ADD_FAILURE() << "more than the whole was reserved";
    } catch (const std::runtime_error& refusal) {
        EXPECT_STREQ(refusal.what(), "图片解码所需内存超过上限");
    }

    std::atomic<bool> reserved{false};
    std::thread waiting([&] {
        const DecodeMemory::Hold second = memory.Reserve(50);
        reserved = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reserved) << "50 beside 60 of 100";
    EXPECT_FALSE(first.TryGrowTo(101));
    EXPECT_TRUE(first.TryGrowTo(100));
    EXPECT_EQ(memory.held(), 100u);
    first.ShrinkTo(50);
    waiting.join();
    EXPECT_TRUE(reserved);
    EXPECT_EQ(memory.held(), 50u) << "the waiting hold has ended";

    DecodeMemory::Hold moved = std::move(first);
    EXPECT_EQ(first.bytes(), 0u);
    first = memory.Reserve(10);
    EXPECT_EQ(memory.held(), 60u);
    moved = DecodeMemory::Hold();
    first = DecodeMemory::Hold();
    EXPECT_EQ(memory.held(), 0u);
}

}  // namespace
