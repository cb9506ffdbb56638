#include "model/logging/hmi_log_queue.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const std::string> Text(const std::string& text) { return std::make_shared<const std::string>(text); }

void Fill(HmiLogQueue& queue, int level, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(queue.PushLine(level, Text("fill " + std::to_string(i)), i + 1), HmiLogAdmission::Queued);
    }
}

}  // namespace

TEST(HmiLogQueue, FullOfInfoDropsInfoAndLetsWarningsEvictTheOldestInfo) {
    HmiLogQueue queue;
    Fill(queue, 0, HmiLogQueue::kCapacity);
    EXPECT_EQ(queue.PushLine(0, Text("info"), 5000), HmiLogAdmission::Dropped);
    EXPECT_EQ(queue.PushLine(3, Text("perf"), 5000), HmiLogAdmission::Dropped);
    EXPECT_EQ(queue.PushLine(1, Text("warn"), 5000), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_EQ(queue.size(), HmiLogQueue::kCapacity);
    EXPECT_EQ(*queue.PopFront().line, "fill 1");
}

TEST(HmiLogQueue, FullOfWarningsEvictsTheOldestLineForAnErrorOrUnknownLevel) {
    HmiLogQueue queue;
    Fill(queue, 1, HmiLogQueue::kCapacity);
    EXPECT_EQ(queue.PushLine(0, Text("info"), 5000), HmiLogAdmission::Dropped);
    EXPECT_EQ(queue.PushLine(2, Text("error"), 5001), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_EQ(queue.PushLine(9, Text("odd level"), 5002), HmiLogAdmission::QueuedEvictingOne);
    EXPECT_EQ(*queue.PopFront().line, "fill 2");
}

TEST(HmiLogQueue, FlushMarkersAreNeverEvictedOrRefused) {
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

TEST(HmiLogQueue, EvictionAnywhereKeepsTheOrderOfTheRest) {
    // The ring has wrapped (some lines taken, more queued), and the only INFO line sits at each of
    // these positions in turn: a warning must remove exactly that line and keep the rest in order.
    for (const std::size_t info_position : {std::size_t{0}, std::size_t{7}, HmiLogQueue::kCapacity / 2 - 1,
                                            HmiLogQueue::kCapacity / 2, HmiLogQueue::kCapacity - 1}) {
        HmiLogQueue queue;
        std::uint64_t sequence = 0;
        for (int i = 0; i < 1000; ++i) {
            queue.PushLine(1, Text("taken"), ++sequence);
        }
        for (int i = 0; i < 1000; ++i) {
            queue.PopFront();
        }
        for (std::size_t i = 0; i < HmiLogQueue::kCapacity; ++i) {
            const bool info = i == info_position;
            queue.PushLine(info ? 0 : 1, Text(info ? "victim" : std::to_string(i)), ++sequence);
        }
        ASSERT_EQ(queue.PushLine(1, Text("new"), ++sequence), HmiLogAdmission::QueuedEvictingOne);
        ASSERT_EQ(queue.size(), HmiLogQueue::kCapacity);

        std::vector<std::string> expected;
        for (std::size_t i = 0; i < HmiLogQueue::kCapacity; ++i) {
            if (i != info_position) {
                expected.push_back(std::to_string(i));
            }
        }
        expected.push_back("new");
        std::vector<std::string> taken;
        std::uint64_t last_sequence = 0;
        while (!queue.empty()) {
            const HmiLogQueueItem item = queue.PopFront();
            EXPECT_GT(item.sequence, last_sequence);
            last_sequence = item.sequence;
            taken.push_back(*item.line);
        }
        EXPECT_EQ(taken, expected) << "INFO line at position " << info_position;
    }
}
