/*
 * Checks that the logger survives a full disk and counts what it loses. The FullDisk test needs
 * root and runs the disabled test in a child process on a small file system of its own; there the
 * logger fills the disk, and its counters are compared with the lines found in the volumes.
 */
#include "model/logging/hmi_logger.h"

#include "log_folder.h"
#include "support/full_disk_child.h"

#include <unistd.h>
#include <thread>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Runs only inside a private mount namespace on a 128 KiB file system, started by the test below.
TEST(DISABLED_FullDiskChild, LinesThatDoNotFitAreCountedAndNoEmptyVolumesPileUp) {
    const char* folder = FullDiskFolder();
    ASSERT_NE(folder, nullptr);
    constexpr int kLines = 3050;
    HmiLogger logger;
    logger.Start(folder);
    for (int i = 0; i < kLines; ++i) {
        // With 90 characters of text each, at most 1456 lines fit into 128 KiB, so the disk is
        // full before the loop is half done.
        logger.Write(i % 10 == 0 ? 1 : 0, "Fill", std::string(90, 'f'));
        if (i % 100 == 99) {
            logger.Flush();
        }
    }
    logger.Flush();
    // After the pause a fresh volume is tried on the still full disk.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (int i = 0; i < 50; ++i) {
        logger.Write(0, "Fill", std::string(90, 'g'));
    }
    logger.Flush();

    const std::uint64_t written = LinesIn(fs::path(folder) / "logs").size();
    const std::uint64_t dropped = logger.dropped_lines.load();
    const std::uint64_t failures = logger.write_failures.load();
    EXPECT_GT(written, 0u);
    EXPECT_GT(failures, 0u);
    EXPECT_LE(written + dropped, std::uint64_t{kLines});
    EXPECT_GE(written + dropped + failures, std::uint64_t{kLines}) << "every lost line is counted";
    for (const auto& volume : VolumesIn(fs::path(folder) / "logs")) {
        EXPECT_GT(fs::file_size(volume), 0u) << volume;
    }
}

TEST(FullDisk, LoggerKeepsRunningAndCountsWhatIsLost) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    LogScratch scratch;
    // GoogleTest skips DISABLED_ tests in a normal run, so the child is selected by name here.
    ASSERT_NO_FATAL_FAILURE(RunOnFullDisk(scratch.path(), "128k", "DISABLED_FullDiskChild.*"));
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "the full disk lived only in the child's namespace";
}
