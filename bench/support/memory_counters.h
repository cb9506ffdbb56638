#pragma once

// Benchmark counters of a process's memory: bytes as MiB, and where its memory lies.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "support/process_memory.h"

inline double MiB(std::uint64_t bytes) {
    return static_cast<double>(bytes) / static_cast<double>(process_memory::kMiB);
}

// One counter "<prefix>_<holder>_mib" for each holder of process_memory::Shares.
inline void ReportMemoryShares(benchmark::State& state, const std::string& prefix,
                               const std::map<std::string, std::uint64_t>& shares) {
    for (const auto& [holder, bytes] : shares) {
        std::string name = holder;
        std::replace(name.begin(), name.end(), ' ', '_');
        state.counters[prefix + "_" + name + "_mib"] = MiB(bytes);
    }
}
