// The locked production runtime left alone on an Xvfb display of the test's own: nothing is
// typed or clicked, so frames are few, yet the runtime's tick keeps the rate that trend
// sampling needs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "history/trend_store.h"
#include "shell/workbench/workbench_session_test.h"
#include "support/scheduler_times.h"
#include "support/trend_sampling_project.h"

namespace {

namespace fs = std::filesystem;

class RuntimePacingSession : public WorkbenchSessionTest<1100, 760> {
protected:
    RuntimePacingSession() : WorkbenchSessionTest(1000, 700) {}
};

}  // namespace

TEST_F(RuntimePacingSession, HundredMillisecondSamplingRecordsWithoutGapsWhileNoFrameIsAskedFor) {
    constexpr int kIntervalMs = 100;
    const fs::path project = sandbox_.work() / "sampling.hmi";
    std::string error;
    ASSERT_TRUE(SaveTrendSamplingProject(project, kIntervalMs, error)) << error;
    running_ = sandbox_.Start({"--locked-runtime", "--auto-start", "--project", "sampling.hmi"});
    // The time the runtime was awake is known: a loaded machine stretches only that.
    ProcessAwakeTime awake(running_);
    ASSERT_NE(display_->AwaitDrawnWindow(running_), 0u) << sandbox_.output();
    // Three seconds of samples stored, however long a loaded machine takes to write them.
    hmi::TrendStore store(hmi::TrendStore::kDefaultRetainedRows);
    store.SetProjectPath(project);
    hmi::TrendPage page;
    const auto stored_span = [&] {
        page = store.Query(hmi::TrendQuery{}).get();
        return page.samples.size() < 2 ? 0 : page.samples.back().time_ms - page.samples.front().time_ms;
    };
    const bool stored = WaitUntil([&] { return stored_span() >= 3000; }, kProgramStepLimit);
    awake.Stop();
    const pid_t pid = running_;
    running_ = -1;
    WaitForExit(pid, std::chrono::milliseconds(0));
    ASSERT_TRUE(awake.available()) << "the kernel keeps no scheduler statistics";
    ASSERT_TRUE(page.error.empty()) << page.error;
    ASSERT_TRUE(stored) << page.samples.size() << " samples stored";
    const std::int64_t first = page.samples.front().time_ms;
    const std::int64_t last = page.samples.back().time_ms;
    const std::int64_t span = last - first;
    // The chart joins samples at most three intervals apart: a longer pause is a gap in the
    // line. Cycles follow at the interval (plus a tick's lateness), not at the rate of frames:
    // the runtime sleeps no longer than that between two. Only the time it ran or waited for a
    // core (a frame drawn, a loaded machine) may stretch a gap further.
    std::string gaps;
    for (std::size_t i = 1; i < page.samples.size(); ++i) {
        const std::int64_t from = page.samples[i - 1].time_ms;
        const std::int64_t to = page.samples[i].time_ms;
        const std::int64_t awake_ms = awake.AwakeMs(from, to);
        if (to - from - awake_ms > 3 * kIntervalMs)
            gaps +=
                " #" + std::to_string(i) + ":" + std::to_string(to - from) + "(awake " + std::to_string(awake_ms) + ")";
    }
    EXPECT_EQ(gaps, "");
    const std::int64_t awake_ms = awake.AwakeMs(first, last);
    EXPECT_GE(static_cast<std::int64_t>(page.samples.size()), (span - awake_ms) / (kIntervalMs * 13 / 10))
        << "samples over " << span << " ms, awake for " << awake_ms << " ms of it";
}
