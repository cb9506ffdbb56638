#include "model/logging/hmi_log_queue.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const std::string> Text(const std::string& text)
{
    return std::make_shared<const std::string>(text);
}

void Fill(HmiLogQueue& queue, int level, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(queue.PushLine(level, Text("fill " + std::to_string(i)), i + 1), HmiLogAdmission::Queued);
    }
}

}  // namespace

TEST(HmiLogQueue, FullOfInfoDropsInfoAndLetsWarningsEvictTheOldestInfo)
{
    HmiLogQueue queue;
    Fill(queue, 0, HmiLogQueue::kCapacity);
    EXPECT_EQ(queue.PushLine(0, Text("info"), 5000), HmiLogAdmission::Dropped);
    EXPECT_EQ(queue.PushLine(3, Text("perf"), 5000), HmiLogAdmission::Dropped);
    EXPECT_EQ(queue.PushLine(1, Text("warn"), 5000), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_EQ(queue.size(), HmiLogQueue::kCapacity);
    EXPECT_EQ(*queue.PopFront().line, "fill 1");
}

TEST(HmiLogQueue, FullOfWarningsEvictsTheOldestLineForAnErrorOrUnknownLevel)
{
    HmiLogQueue queue;
    Fill(queue, 1, HmiLogQueue::kCapacity);
    EXPECT_EQ(queue.PushLine(0, Text("info"), 5000), HmiLogAdmission::Dropped);
    EXPECT_EQ(queue.PushLine(2, Text("error"), 5001), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_EQ(queue.PushLine(9, Text("odd level"), 5002), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_EQ(*queue.PopFront().line, "fill 2");
}

TEST(HmiLogQueue, FlushMarkersAreNeverEvictedOrRefused)
{
    HmiLogQueue queue;
    queue.PushFlushMarker(1);
    Fill(queue, 1, HmiLogQueue::kCapacity - 1);
    queue.PushFlushMarker(9000);
    EXPECT_EQ(queue.size(), HmiLogQueue::kCapacity + 1);
    EXPECT_EQ(queue.PushLine(2, Text("error"), 9001), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_TRUE(queue.PopFront().flush_marker);
    EXPECT_EQ(*queue.PopFront().line, "fill 1");

    HmiLogQueue markers;
    for (std::uint64_t i = 0; i < HmiLogQueue::kCapacity; ++i) {
        markers.PushFlushMarker(i + 1);
    }
    EXPECT_EQ(markers.PushLine(2, Text("error"), 1), HmiLogAdmission::Dropped);
    EXPECT_EQ(markers.size(), HmiLogQueue::kCapacity);
}
