// The locked production runtime with a project whose trend folder is another user's: the trend
// store refuses it at every sample, and the runtime tells the operator once.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/workbench/workbench_session_test.h"
#include "support/trend_sampling_project.h"

namespace {

namespace fs = std::filesystem;

class HistoryRefusalSession : public WorkbenchSessionTest<1100, 760> {
protected:
    HistoryRefusalSession() : WorkbenchSessionTest(1000, 700) {}
};

TEST_F(HistoryRefusalSession, ARefusedTrendFolderIsToldOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to a second user";
    const fs::path project = sandbox_.work() / "sampling.hmi";
    std::string error;
    ASSERT_TRUE(SaveTrendSamplingProject(project, 100, error)) << error;
    const fs::path theirs = sandbox_.work() / "trend_history";
    fs::create_directory(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);

    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "sampling.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    const std::string told =
        "[HMI-History] 趋势任务失败：历史数据库目录不是当前用户的文件夹，未打开。问题解决前趋势不会被记录";
    ASSERT_TRUE(WaitUntil([&] { return sandbox_.LogText().find(told) != std::string::npos; }, kProgramStepLimit))
        << sandbox_.LogText();
    // Samples go on being refused, a dozen of them at least, and nothing more is told.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Occurrences(sandbox_.LogText(), told), 1u);
    EXPECT_TRUE(fs::is_empty(theirs));
}

}  // namespace
