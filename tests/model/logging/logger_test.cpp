#include "model/logging/hmi_logger.h"

#include "log_folder.h"

#include <cstdio>
#include <map>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string kDropReport = "[WARN] [Logger] background_queue_dropped=";

std::string MessageOf(const std::string& line) {
    const std::size_t category_end = line.find("] ", line.find("] [") + 3);
    return category_end == std::string::npos ? line : line.substr(category_end + 2);
}

std::vector<std::string> MessagesIn(const fs::path& folder) {
    std::vector<std::string> messages;
    for (const auto& line : LinesIn(folder)) {
        messages.push_back(line.rfind(kDropReport, 0) == 0 ? line : MessageOf(line));
    }
    return messages;
}

}  // namespace

TEST(HmiLogger, EveryLineOfEightBusyThreadsIsWrittenOrCountedAsDropped) {
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 100000;
    LogScratch scratch;
    HmiLogger logger;
    logger.Start(scratch.path());
    {
        std::vector<std::jthread> producers;
        for (int t = 0; t < kThreads; ++t) {
            producers.emplace_back([&logger, t] {
                char message[32];
                for (int i = 0; i < kLinesPerThread; ++i) {
                    std::snprintf(message, sizeof message, "t%d n%d", t, i);
                    logger.Write(i % 50 == 0 ? HmiLogLevel::Warn : HmiLogLevel::Info, "Load", message);
                }
            });
        }
    }
    logger.Write(HmiLogLevel::Error, "Load", "end");
    logger.Flush();

    std::map<int, int> last_index;
    std::uint64_t written = 0;
    std::uint64_t reported = 0;
    std::uint64_t last_total = 0;
    bool after_report = false;
    for (const auto& line : LinesIn(scratch.path() / "logs")) {
        if (line.rfind(kDropReport, 0) == 0) {
            EXPECT_FALSE(after_report) << "a report comes only right before the next line";
            const std::uint64_t delta = std::stoull(line.substr(kDropReport.size()));
            const std::uint64_t total = std::stoull(line.substr(line.find(" total=") + 7));
            EXPECT_GT(delta, 0u) << line;
            EXPECT_EQ(total, last_total + delta) << line;
            reported += delta;
            last_total = total;
            after_report = true;
            continue;
        }
        after_report = false;
        const std::string message = MessageOf(line);
        if (message == "end") {
            continue;
        }
        int thread = -1;
        int index = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "t%d n%d", &thread, &index), 2) << line;
        const auto previous = last_index.find(thread);
        if (previous != last_index.end()) {
            EXPECT_GT(index, previous->second) << "lines of one thread keep their order";
        }
        last_index[thread] = index;
        ++written;
    }
    EXPECT_FALSE(after_report);
    RecordProperty("dropped", std::to_string(logger.dropped_lines.load()));
    EXPECT_EQ(logger.write_failures.load(), 0u);
    EXPECT_EQ(written + logger.dropped_lines.load(), std::uint64_t{kThreads} * kLinesPerThread);
    EXPECT_EQ(reported, logger.dropped_lines.load());
    EXPECT_EQ(last_total, logger.dropped_lines.load());
}

TEST(HmiLogger, LinesBeforeStartAreWrittenFirstInOrder) {
    LogScratch scratch;
    HmiLogger logger;
    logger.Write(0, "HMI", "early 1");
    logger.Write(2, "HMI", "early 2");
    logger.Start(scratch.path());
    logger.Write(0, "HMI", "late");
    logger.Flush();
    EXPECT_EQ(MessagesIn(scratch.path() / "logs"), (std::vector<std::string>{"early 1", "early 2", "late"}));
}

TEST(HmiLogger, OverLongMessageReachesTheVolumeCut) {
    LogScratch scratch;
    HmiLogger logger;
    logger.Start(scratch.path());
    logger.Write(2, "HMI", std::string(20 * 1024 * 1024, 'x'));
    logger.Write(0, "HMI", "next");
    logger.Flush();
    const auto lines = LinesIn(scratch.path() / "logs");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 16384u + 12u);
    EXPECT_TRUE(EndsWith(lines[0], "x [truncated]"));
    EXPECT_EQ(MessageOf(lines[1]), "next");
}

TEST(HmiLogger, StopWritesEveryQueuedLineAndFlushWithoutWriterReturns) {
    LogScratch scratch;
    HmiLogger logger;
    logger.Flush();  // nothing started: returns at once
    for (int i = 0; i < 4000; ++i) {
        logger.Write(0, "HMI", std::to_string(i));
    }
    logger.Start(scratch.path());
    logger.Stop();
    const auto messages = MessagesIn(scratch.path() / "logs");
    ASSERT_EQ(messages.size(), 4000u);
    EXPECT_EQ(messages.back(), "3999");

    logger.Write(0, "HMI", "after stop");
    logger.Flush();
    EXPECT_EQ(MessagesIn(scratch.path() / "logs").size(), 4000u) << "stopped: lines wait for the next start";
    logger.Start(scratch.path());
    logger.Flush();
    const auto after_restart = MessagesIn(scratch.path() / "logs");
    EXPECT_EQ(after_restart.size(), 4001u);
    EXPECT_EQ(std::count(after_restart.begin(), after_restart.end(), "after stop"), 1);
}

TEST(HmiLogger, RecentKeepsTheNewestThousandLines) {
    LogScratch scratch;
    HmiLogger logger;
    logger.Start(scratch.path());
    for (int i = 0; i < 1001; ++i) {
        logger.Write(0, "HMI", "line " + std::to_string(i));
    }
    const auto recent = logger.Recent();
    ASSERT_EQ(recent.size(), 1000u);
    EXPECT_EQ(MessageOf(recent.front()), "line 1");
    EXPECT_EQ(MessageOf(recent.back()), "line 1000");
    logger.Flush();
    logger.ClearRecent();
    EXPECT_TRUE(logger.Recent().empty());
    logger.Flush();
    EXPECT_EQ(MessagesIn(scratch.path() / "logs").size(), 1001u);
}

TEST(HmiLogger, LinkedLogFolderGetsNoFileAndEveryLineCountsAsFailed) {
    LogScratch scratch;
    fs::create_directory(scratch.path() / "elsewhere");
    fs::create_directory_symlink(scratch.path() / "elsewhere", scratch.path() / "logs");
    HmiLogger logger;
    logger.Start(scratch.path());
    for (int i = 0; i < 5; ++i) {
        logger.Write(1, "HMI", "refused");
    }
    logger.Flush();
    EXPECT_EQ(logger.write_failures.load(), 5u);
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));

    // Once the link is replaced by a real folder, writing resumes after the one-second pause.
    fs::remove(scratch.path() / "logs");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    logger.Write(1, "HMI", "resumed");
    logger.Flush();
    EXPECT_EQ(logger.write_failures.load(), 5u);
    EXPECT_EQ(MessagesIn(scratch.path() / "logs"), std::vector<std::string>{"resumed"});
    EXPECT_TRUE(fs::is_empty(scratch.path() / "elsewhere"));
}

TEST(HmiLogger, LongRunStaysWithinTheVolumeLimits) {
    LogScratch scratch;
    const HmiLogLimits limits{4096, 6 * 4096, 5};
    HmiLogger logger;
    logger.Start(scratch.path(), limits);
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 100; ++i) {
            logger.Write(0, "HMI", std::string(60, 'r'));
        }
        logger.Flush();
        const auto volumes = VolumesIn(scratch.path() / "logs");
        ASSERT_LE(volumes.size(), limits.volume_count);
        std::uint64_t total = 0;
        for (const auto& volume : volumes) {
            total += fs::file_size(volume);
        }
        ASSERT_LE(total, limits.total_bytes);
    }
    EXPECT_GT(logger.removed_volumes.load(), 0u);
    EXPECT_EQ(logger.write_failures.load(), 0u);
}

TEST(HmiLogger, ImpossibleLimitsAreRefusedAtStart) {
    LogScratch scratch;
    HmiLogger logger;
    EXPECT_THROW(logger.Start(scratch.path(), HmiLogLimits{0, 1, 1}), std::invalid_argument);
}
