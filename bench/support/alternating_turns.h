#pragma once

// A measure beside its anchor taken in alternating turns, one of each per iteration, so that load
// that comes and goes on a shared machine falls on both alike: the ratio between them holds where
// either time alone moves with the machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

struct TurnNames {
    // The counters: "<measure>_ms", "<anchor>_ms" and "<measure>_to_<anchor>".
    std::string measure;
    std::string anchor;
};

// Each iteration runs `prepare()` untimed, then times `measure()` and right after it `anchor()`; the
// counters give each one's mean time and their ratio.
template <typename Prepare, typename Measure, typename Anchor>
void RunAlternatingTurns(benchmark::State& state, const TurnNames& names, Prepare prepare, Measure measure,
                         Anchor anchor) {
    using Clock = std::chrono::steady_clock;
    Clock::duration measured{};
    Clock::duration anchored{};
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        measure();
        const Clock::time_point between = Clock::now();
        anchor();
        const Clock::time_point end = Clock::now();
        measured += between - start;
        anchored += end - between;
    }
    const auto milliseconds = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
    };
    state.counters[names.measure + "_ms"] = milliseconds(measured);
    state.counters[names.anchor + "_ms"] = milliseconds(anchored);
    if (anchored.count() > 0)
        state.counters[names.measure + "_to_" + names.anchor] =
            std::chrono::duration<double>(measured).count() / std::chrono::duration<double>(anchored).count();
}
