#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plant_link/sparkplug_payload.h"

namespace hmi::plant_link {

// The metric names of the published tags, made when the tags or devices change and shared with
// every change handed over since.
using MetricNames = std::shared_ptr<const std::vector<std::string>>;

// A published tag's value as the tick hands it over: the link makes the metric on its own thread.
struct TagChange {
    std::uint32_t slot = 0;  // its name's place in the names it came with
    SparkplugType type = SparkplugType::Double;
    bool valid = false;
    double value = 0.0;
    std::string text;  // a String tag's value
    std::uint64_t time_ms = 0;
};

// The metric a host reads: the value in its type (none while it is not valid) and its quality,
// 192 good or 0 bad.
SparkplugMetric TagMetric(const std::string& name, const TagChange& change);

}  // namespace hmi::plant_link
