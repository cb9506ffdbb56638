#pragma once

#include <string>
#include <vector>

#include "history/trend_records.h"

// Live samples of 16 tags, one round every 100 ms, every 50th one bad: what the trend page
// holds after a while of sampling.
inline std::vector<hmi::TrendSample> LiveTrendSamples(int count) {
    std::vector<hmi::TrendSample> live;
    for (int i = 0; i < count; ++i) {
        hmi::TrendSample sample;
        sample.time_ms = 1767225600000 + (i / 16) * 100;
        sample.tag = i % 16 + 1;
        sample.value = (i % 97) * 0.5;
        sample.good = i % 50 != 0;
        sample.name = "变量" + std::to_string(sample.tag);
        sample.binding = "3 1 \"D" + std::to_string(sample.tag) + "\" 1 3 0 1 0 segment=1767225600000:1";
        live.push_back(sample);
    }
    return live;
}
