/*
 * Makes the metric for one tag change, its value form chosen by the tag's type and its quality by
 * the valid flag.
 */
#include "plant_link/tag_change.h"

namespace hmi::plant_link {

namespace {
constexpr std::int64_t kGoodQuality = 192;
constexpr std::int64_t kBadQuality = 0;
}  // namespace

SparkplugMetric TagMetric(const std::string& name, const TagChange& change) {
    SparkplugMetric metric;
    metric.name = name;
    metric.timestamp_ms = change.time_ms;
    metric.type = change.type;
    if (change.valid) {
        switch (change.type) {
        case SparkplugType::Boolean: metric.value = change.value != 0.0; break;
        case SparkplugType::String: metric.value = change.text; break;
        // Integer and DateTime tags also keep the double here, so the variant's alternative does
        // not tell the type; metric.type does.
        default: metric.value = change.value; break;
        }
    }
    metric.properties.push_back({"Quality", SparkplugType::Int32, change.valid ? kGoodQuality : kBadQuality});
    return metric;
}

}  // namespace hmi::plant_link
