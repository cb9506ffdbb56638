#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/trend_records.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"
#include "model/records/trend_config.h"

namespace hmi {
class TrendStore;
}

inline constexpr std::size_t kTrendLiveSamples = 10000;

// The sampler's state, kept by the application: `next_due` (steady-clock ns) 0 makes the next
// cycle open a new segment; `live` holds the newest samples of this process, oldest first.
struct HmiTrendSampling {
    std::int64_t& next_due;
    std::string& segment;
    std::deque<hmi::TrendSample>& live;
};

// What one sampling cycle reads of the project and the runtime.
struct HmiTrendSources {
    const HmiTrendConfig& config;
    const std::vector<HmiTag>& tags;
    const std::vector<HmiDevice>& devices;
    const std::string& bound_vision_project;
    const std::unordered_map<int, std::int64_t>& tag_sample_times;  // steady-clock ns of each tag's last reading
};

// One sampling check at `now_ns` (steady clock): when a cycle is due, a snapshot of the configured
// tags goes to the back of the live buffer and, as one batch, to `store` when there is one.
// True when a cycle ran.
bool SampleTrendCycle(const HmiTrendSources& sources, std::int64_t now_ns, std::int64_t now_utc_ms,
                      const HmiTrendSampling& sampling, hmi::TrendStore* store);
