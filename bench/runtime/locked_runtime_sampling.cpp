// Trend sampling of a locked production runtime left alone on an Xvfb display of its own: one
// internal tag sampled every 100 ms for 20 s while no frame is asked for. The runtime's cycles
// against the nominal count and its longest gap, beside the same figures of a thread of this
// benchmark that sleeps 100 ms from each cycle to the next over the same window (what the
// machine's load alone does to such a schedule), and the time the runtime's threads ran or
// waited for a core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "history/trend_store.h"
#include "platform/ini_store.h"
#include "shell/workbench/virtual_display.h"
#include "shell/workbench/workbench_sandbox.h"
#include "support/scheduler_times.h"
#include "support/trend_sampling_project.h"

namespace {

constexpr int kIntervalMs = 100;
constexpr int kMeasureSeconds = 20;

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Schedule {
    double per_nominal = 0.0;  // cycles over the nominal count of their span
    std::int64_t longest_gap_ms = 0;
};

Schedule Measure(const std::vector<std::int64_t>& times) {
    Schedule schedule;
    if (times.size() < 2) return schedule;
    const double span = static_cast<double>(times.back() - times.front());
    schedule.per_nominal = static_cast<double>(times.size() - 1) / (span / kIntervalMs);
    for (std::size_t i = 1; i < times.size(); ++i)
        schedule.longest_gap_ms = std::max(schedule.longest_gap_ms, times[i] - times[i - 1]);
    return schedule;
}

bool SaveProject(const WorkbenchSandbox& sandbox, std::string& error) {
    std::filesystem::create_directories(sandbox.config());
    const auto settings = sandbox.config() / "hmi_settings.ini";
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Width", 1000);
    hmi::platform::WriteIniInteger(settings, "RuntimeWindow", "Height", 700);
    return SaveTrendSamplingProject(sandbox.work() / "sampling.hmi", kIntervalMs, error);
}

void BM_LockedRuntimeTrendSamplingAgainstASleepingThread(benchmark::State& state) {
    VirtualDisplay display(1200, 800);
    if (!display.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Schedule runtime, anchor;
    std::int64_t awake_ms = 0;
    for (auto _ : state) {
        WorkbenchSandbox sandbox;
        sandbox.set_display(display.name());
        std::string error;
        if (!SaveProject(sandbox, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const pid_t pid = sandbox.Start({"--locked-runtime", "--auto-start", "--project", "sampling.hmi"});
        ProcessAwakeTime awake(pid);
        display.AwaitDrawnWindow(pid);
        std::vector<std::int64_t> anchor_times;
        const std::int64_t start = WallMs();
        while (WallMs() - start < kMeasureSeconds * 1000) {
            anchor_times.push_back(WallMs());
            std::this_thread::sleep_for(std::chrono::milliseconds(kIntervalMs));
        }
        const std::int64_t end = WallMs();
        awake.Stop();
        WaitForExit(pid, std::chrono::milliseconds(0));

        hmi::TrendStore store(hmi::TrendStore::kDefaultRetainedRows);
        store.SetProjectPath(sandbox.work() / "sampling.hmi");
        const hmi::TrendPage page = store.Query(hmi::TrendQuery{}).get();
        std::vector<std::int64_t> runtime_times;
        for (const hmi::TrendSample& sample : page.samples)
            if (sample.time_ms >= start && sample.time_ms <= end) runtime_times.push_back(sample.time_ms);
        runtime = Measure(runtime_times);
        anchor = Measure(anchor_times);
        awake_ms = awake.AwakeMs(start, end);
    }
    state.counters["runtime_cycles_per_nominal"] = runtime.per_nominal;
    state.counters["runtime_longest_gap_ms"] = static_cast<double>(runtime.longest_gap_ms);
    state.counters["anchor_cycles_per_nominal"] = anchor.per_nominal;
    state.counters["anchor_longest_gap_ms"] = static_cast<double>(anchor.longest_gap_ms);
    state.counters["runtime_awake_ms"] = static_cast<double>(awake_ms);
}
BENCHMARK(BM_LockedRuntimeTrendSamplingAgainstASleepingThread)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
