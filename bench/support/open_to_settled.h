#pragma once

// Every frame from a page's open until it has settled (each of its faces recorded, the next frame
// copying them all), each timed alone with its page faults: what an operator or engineer waits
// through. In a fresh program the frames run in a new process of this benchmark, started for
// them, so no memory the frames write was touched before; in a warm one the same page was opened
// and closed once before in the same GUI context. The goals: the first frame within 30 ms, every
// later frame within one refresh at 60 Hz.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread_processor_time.h"
#include "support/resource_usage.h"

inline constexpr double kFirstFrameGoalMs = 30.0;
inline constexpr double kLaterFrameGoalMs = 1000.0 / 60.0;
// The fresh programs started, and the warm reopenings, per benchmark.
inline constexpr benchmark::IterationCount kOpenRuns = 3;

struct FrameCost {
    double ms = 0.0;
    // The frame's own processor time: on a loaded machine the wall time above also holds the
    // time other programs had the processor.
    double cpu_ms = 0.0;
    long faults = 0;
};

// One open of a page: the time its opening took before the first frame (the project's records in
// place, the frames' memory prepared), and its frames.
struct PageOpen {
    double open_ms = 0.0;
    std::vector<FrameCost> frames;
};

// Frames stop once settled, or at this many: a page that never settles shows as frames at the cap.
inline constexpr int kMostFramesToSettle = 300;

// What `draw` costs the calling thread: its wall time, processor time and page faults.
template <typename Draw>
FrameCost TimedFrame(Draw draw) {
    using Clock = std::chrono::steady_clock;
    const ResourceCounts before = ResourceUsage(RUSAGE_THREAD);
    // The thread's own clock, to the nanosecond: getrusage counts only at the scheduler's ticks,
    // on some machines a few milliseconds apart, as coarse as a frame.
    const std::int64_t processor_before = hmi::platform::ThreadProcessorNanoseconds();
    const Clock::time_point start = Clock::now();
    draw();
    const Clock::time_point end = Clock::now();
    const std::int64_t processor_after = hmi::platform::ThreadProcessorNanoseconds();
    const ResourceCounts after = ResourceUsage(RUSAGE_THREAD);
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            static_cast<double>(processor_after - processor_before) * 1e-6, after.page_faults - before.page_faults};
}

// One open of the page that `make_page` builds, its frames drawn by `frame` until `settled` says
// so after one, and the one frame after that.
template <typename MakePage, typename Frame, typename Settled>
PageOpen OpenToSettled(MakePage make_page, Frame frame, Settled settled) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point opening = Clock::now();
    auto page = make_page();
    PageOpen open{std::chrono::duration<double, std::milli>(Clock::now() - opening).count(), {}};
    std::vector<FrameCost>& frames = open.frames;
    bool was_settled = false;
    while (static_cast<int>(frames.size()) < kMostFramesToSettle) {
        frames.push_back(TimedFrame([&] { frame(*page); }));
        if (was_settled) break;
        was_settled = settled(*page);
    }
    return open;
}

// The page `make_page` builds as the workbench shows a project it opened, at a start or later: one
// frame drawn by `frame` and not shown, then the page rehearsed by `rehearse`; both are part of the open.
template <typename MakePage, typename Frame, typename Rehearse>
auto OpenedAsTheWorkbenchOpens(MakePage make_page, Frame frame, Rehearse rehearse) {
    return [=] {
        auto page = make_page();
        frame(*page);
        rehearse(*page);
        return page;
    };
}

// Scenarios a fresh process of this benchmark runs by name (see OpenToSettledMain).
inline std::map<std::string, std::function<PageOpen()>>& FreshScenarios() {
    static std::map<std::string, std::function<PageOpen()>> scenarios;
    return scenarios;
}

inline constexpr const char* kFreshScenarioFlag = "--fresh-open-to-settled";

// Starts this program again to run scenario `name` alone: its open's time on the first line, then
// its frames, one "ms cpu_ms faults" line each.
inline PageOpen RunFreshProgram(const std::string& name) {
    PageOpen open;
    std::vector<FrameCost>& frames = open.frames;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return open;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = "/proc/self/exe";
    std::string flag = kFreshScenarioFlag;
    std::string scenario = name;
    char* argv[] = {program.data(), flag.data(), scenario.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned == 0) {
        FILE* lines = fdopen(out[0], "r");
        FrameCost cost;
        if (std::fscanf(lines, "%lf", &open.open_ms) != 1) open.open_ms = 0.0;
        while (std::fscanf(lines, "%lf %lf %ld", &cost.ms, &cost.cpu_ms, &cost.faults) == 3) frames.push_back(cost);
        std::fclose(lines);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) frames.clear();
    } else {
        close(out[0]);
    }
    return open;
}

// The counters of the opens measured: the open's time before the first frame, the first frame and the worst later frame
// (their mean and the worst over runs, and their processor time), the frames to settle, the page faults of the first
// frame, of the worst later one and per later frame, and the frames over their goal in all runs.
inline void ReportOpens(benchmark::State& state, const std::vector<PageOpen>& page_opens) {
    double open_sum = 0.0;
    std::vector<std::vector<FrameCost>> opens;
    for (const PageOpen& page_open : page_opens) {
        open_sum += page_open.open_ms;
        opens.push_back(page_open.frames);
    }
    double first_sum = 0.0, first_worst = 0.0, later_sum = 0.0, later_worst = 0.0, frames = 0.0;
    double first_cpu = 0.0, later_worst_cpu = 0.0;
    double first_faults = 0.0, later_faults = 0.0, over_goal = 0.0, all_later_faults = 0.0, later_frames = 0.0;
    for (const std::vector<FrameCost>& open : opens) {
        if (open.empty()) continue;
        first_sum += open.front().ms;
        first_worst = std::max(first_worst, open.front().ms);
        first_faults += static_cast<double>(open.front().faults);
        first_cpu += open.front().cpu_ms;
        over_goal += open.front().ms > kFirstFrameGoalMs ? 1 : 0;
        const auto worst = std::max_element(open.begin() + 1, open.end(),
                                            [](const FrameCost& a, const FrameCost& b) { return a.ms < b.ms; });
        if (worst != open.end()) {
            later_sum += worst->ms;
            later_worst = std::max(later_worst, worst->ms);
            later_faults += static_cast<double>(worst->faults);
        }
        for (auto later = open.begin() + 1; later != open.end(); ++later) {
            over_goal += later->ms > kLaterFrameGoalMs;
            all_later_faults += static_cast<double>(later->faults);
            later_worst_cpu = std::max(later_worst_cpu, later->cpu_ms);
            later_frames += 1;
        }
        frames += static_cast<double>(open.size());
    }
    const double runs = static_cast<double>(opens.size());
    state.counters["open_ms"] = open_sum / runs;
    state.counters["first_ms"] = first_sum / runs;
    state.counters["first_worst_ms"] = first_worst;
    state.counters["later_worst_ms_mean"] = later_sum / runs;
    state.counters["later_worst_ms"] = later_worst;
    state.counters["first_cpu_ms"] = first_cpu / runs;
    state.counters["later_worst_cpu_ms"] = later_worst_cpu;
    state.counters["frames"] = frames / runs;
    state.counters["first_faults"] = first_faults / runs;
    state.counters["later_worst_faults"] = later_faults / runs;
    state.counters["later_faults_per_frame"] = later_frames > 0 ? all_later_faults / later_frames : 0.0;
    state.counters["over_goal"] = over_goal;
}

// Each iteration opens the page in a fresh program: `name` must be a scenario of FreshScenarios().
inline void RunFreshOpens(benchmark::State& state, const std::string& name) {
    std::vector<PageOpen> opens;
    for (auto _ : state) {
        opens.push_back(RunFreshProgram(name));
        if (opens.back().frames.empty()) {
            state.SkipWithError("the fresh program gave no frames");
            return;
        }
    }
    ReportOpens(state, opens);
}

// Each iteration opens the page again in GUI context `Gui`, made once and warmed by an open and
// close of the same page before the first.
template <typename Gui, typename MakePage, typename Frame, typename Settled>
void RunWarmOpens(benchmark::State& state, MakePage make_page, Frame frame, Settled settled) {
    Gui gui;
    OpenToSettled(make_page, frame, settled);
    std::vector<PageOpen> opens;
    for (auto _ : state) opens.push_back(OpenToSettled(make_page, frame, settled));
    ReportOpens(state, opens);
}

// A benchmark program's main that first serves a fresh process started for a scenario.
inline int OpenToSettledMain(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kFreshScenarioFlag) {
        const auto scenario = FreshScenarios().find(argv[2]);
        if (scenario == FreshScenarios().end()) return 2;
        const PageOpen open = scenario->second();
        std::printf("%.4f\n", open.open_ms);
        for (const FrameCost& frame : open.frames) std::printf("%.4f %.4f %ld\n", frame.ms, frame.cpu_ms, frame.faults);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
