// Measures what callers of the logger pay and how fast the writer empties the queue to disk.
#include "model/logging/hmi_logger.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace fs = std::filesystem;

namespace {

fs::path MakeScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "rididod-bench-log-XXXXXX").string();
    return mkdtemp(pattern.data());
}

// One logger per process, draining into a scratch folder that is removed at exit.
struct BenchLogger {
    fs::path folder = MakeScratchFolder();
    HmiLogger logger;

    BenchLogger() { logger.Start(folder); }
    ~BenchLogger() {
        logger.Stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

BenchLogger& Shared() {
    static BenchLogger shared;
    return shared;
}

double Percentile(std::vector<double>& samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    const std::size_t index = std::min(samples.size() - 1, static_cast<std::size_t>(fraction * samples.size()));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

// Latency of one Write call while the writer thread drains to disk; with 8 producers the queue
// overflows and INFO lines are dropped, which is part of what a caller may meet.
void WriteLatency(benchmark::State& state) {
    HmiLogger& logger = Shared().logger;
    const std::string message(60, 'm');
    std::vector<double> samples;
    samples.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        logger.Write(HmiLogLevel::Info, "Bench", message);
        const auto stop = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
    }
    state.counters["p50_ns"] = benchmark::Counter(Percentile(samples, 0.50), benchmark::Counter::kAvgThreads);
    state.counters["p99_ns"] = benchmark::Counter(Percentile(samples, 0.99), benchmark::Counter::kAvgThreads);
    state.counters["p999_ns"] = benchmark::Counter(Percentile(samples, 0.999), benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0) {
        logger.Flush();
        state.counters["dropped_total"] = static_cast<double>(logger.dropped_lines.load());
        state.counters["write_failures"] = static_cast<double>(logger.write_failures.load());
    }
}
BENCHMARK(WriteLatency)->Threads(1)->Threads(8)->UseRealTime();

// Lines of 100 bytes (line feed included) that reach the volumes per second: each round queues
// as many lines as the queue holds and waits for the writer to hand them all to the system.
void SustainedVolumeLines(benchmark::State& state) {
    HmiLogger& logger = Shared().logger;
    const std::size_t prefix = 39;  // "YYYY-MM-DD HH:MM:SS.mmm [INFO] [Bench] "
    const std::string message(100 - 1 - prefix, 'v');
    const int lines_per_round = static_cast<int>(HmiLogQueue::kCapacity) - 1;
    const std::uint64_t dropped_before = logger.dropped_lines.load();
    const std::uint64_t failures_before = logger.write_failures.load();
    for (auto _ : state) {
        for (int i = 0; i < lines_per_round; ++i) {
            logger.Write(HmiLogLevel::Info, "Bench", message);
        }
        logger.Flush();
    }
    const std::uint64_t lost =
        (logger.dropped_lines.load() - dropped_before) + (logger.write_failures.load() - failures_before);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lines_per_round -
                            static_cast<std::int64_t>(lost));
    state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(SustainedVolumeLines)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
