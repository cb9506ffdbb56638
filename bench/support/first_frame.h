#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "support/resource_usage.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Times only the first frame over a fresh GUI context and a fresh page, what an operator waits
// for when a large page opens: every iteration starts again from nothing, so no draw list,
// cache, history or memory already touched carries over from the iteration before. Building and tearing down are not
// timed, so each benchmark runs a fixed number of them.
inline constexpr benchmark::IterationCount kFirstFrameRuns = 5;

// The counter "faults" gives the page faults of a first frame, on average.
template <typename Gui, typename MakePage, typename Frame>
void RunFirstFrames(benchmark::State& state, MakePage make_page, Frame frame) {
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto gui = std::make_unique<Gui>();
        auto page = make_page();
        const long faults_before = PageFaults(RUSAGE_THREAD);
        state.ResumeTiming();
        frame(*page);
        state.PauseTiming();
        faults += PageFaults(RUSAGE_THREAD) - faults_before;
        page.reset();
        gui.reset();
#if defined(__GLIBC__)
        // Freed memory goes back to the system, so the next first frame pays its page faults
        // as a frame of a long-running program does when it first grows that far.
        malloc_trim(0);
#endif
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
