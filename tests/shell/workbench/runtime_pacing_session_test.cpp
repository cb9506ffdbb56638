// The locked production runtime left alone on an Xvfb display of the test's own: nothing is
// typed or clicked, so frames are few, yet the runtime's tick keeps the rate that trend
// sampling needs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "history/trend_store.h"
#include "model/records/enumerations.h"
#include "model/storage/backup_policy.h"
#include "shell/workbench/workbench_session_test.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

class RuntimePacingSession : public WorkbenchSessionTest<1100, 760> {
protected:
    RuntimePacingSession() : WorkbenchSessionTest(1000, 700) {}
};

}  // namespace

TEST_F(RuntimePacingSession, HundredMillisecondSamplingRecordsWithoutGapsWhileNoFrameIsAskedFor) {
    constexpr int kIntervalMs = 100;
    const fs::path project = sandbox_.work() / "sampling.hmi";
    {
        RuntimeHmi hmi(hmi::CreateDeviceSession);
        hmi.NewProject();
        HmiTag tag;
        tag.id = 1;
        tag.name = "液位";
        tag.source = kHmiSourceInternal;
        hmi.tags = {tag};
        hmi.trend.enabled = true;
        hmi.trend.interval_ms = kIntervalMs;
        hmi.trend.tags = {1};
        std::string error;
        ASSERT_TRUE(hmi.SaveProject(project, error, HmiBackupPolicy{})) << error;
    }
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "sampling.hmi"});
    ASSERT_NE(display_->AwaitDrawnWindow(running_, 0, 0), 0u) << sandbox_.output();
    Pause(5000);
    const pid_t pid = running_;
    running_ = -1;
    WaitForExit(pid, std::chrono::milliseconds(0));

    hmi::TrendStore store(hmi::TrendStore::kDefaultRetainedRows);
    store.SetProjectPath(project);
    const hmi::TrendPage page = store.Query(hmi::TrendQuery{}).get();
    ASSERT_TRUE(page.error.empty()) << page.error;
    ASSERT_GE(page.samples.size(), 2u);
    const std::int64_t span = page.samples.back().time_ms - page.samples.front().time_ms;
    ASSERT_GE(span, 3000) << "samples over " << span << " ms";
    // The chart joins samples at most three intervals apart: a longer pause is a gap in the
    // line. Cycles follow at the interval (plus a tick's lateness), not at the rate of frames.
    std::string gaps;
    for (std::size_t i = 1; i < page.samples.size(); ++i) {
        const std::int64_t gap = page.samples[i].time_ms - page.samples[i - 1].time_ms;
        if (gap > 3 * kIntervalMs) gaps += " #" + std::to_string(i) + ":" + std::to_string(gap);
    }
    EXPECT_EQ(gaps, "");
    EXPECT_GE(static_cast<std::int64_t>(page.samples.size()), span / (kIntervalMs * 13 / 10))
        << "samples over " << span << " ms";
}
