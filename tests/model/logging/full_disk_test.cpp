#include "model/logging/hmi_logger.h"

#include "log_folder.h"

#include <cstdlib>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderVariable = "RIDIDOD_FULL_DISK_FOLDER";

}  // namespace

// Runs only inside a private mount namespace on a 128 KiB file system, started by the test below.
TEST(DISABLED_FullDiskChild, LinesThatDoNotFitAreCountedAndNoEmptyVolumesPileUp)
{
    const char* folder = std::getenv(kFolderVariable);
    ASSERT_NE(folder, nullptr);
    constexpr int kLines = 3050;
    HmiLogger logger;
    logger.Start(folder);
    for (int i = 0; i < kLines; ++i) {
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

TEST(FullDisk, LoggerKeepsRunningAndCountsWhatIsLost)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    LogScratch scratch;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kFolderVariable, scratch.path().c_str(), 1);
        execlp("unshare", "unshare", "-m", "sh", "-c",
               "mount -t tmpfs -o size=128k tmpfs \"$1\" && exec \"$2\" "
               "--gtest_filter=DISABLED_FullDiskChild.* --gtest_also_run_disabled_tests --gtest_brief=1",
               "sh", scratch.path().c_str(), self.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child test failed; run it for details";
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "the full disk lived only in the child's namespace";
}
