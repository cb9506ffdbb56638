#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/records/vision_value.h"
#include "vision/vision_snapshot.h"

namespace hmi {

// The vision link as the project sees it: liveness, the values it delivered, the flows it
// offers and the ways to write back, installed by the link.
struct VisionState {
    // The vision program is alive and reports the project's vision project, as of this frame's
    // link tick; what the ribbon calls connected.
    bool vision_link_live = false;
    std::function<bool(const std::string& key, double value)> vision_write_value;
    std::function<bool(const std::string& key, const std::string& text)> vision_write_text;
    std::function<std::uint64_t(const std::string& key, double value)> vision_write_tracked;
    std::map<std::string, HmiVisionValue> vision_values;
    std::map<std::string, double> vision_result_values;
    std::map<std::string, double> vision_parameter_values;
    std::map<std::string, bool> vision_value_valid;
    std::vector<HmiVisionSubscription> vision_sources;
    std::uint64_t vision_epoch = 0;
    std::uint64_t vision_stamp = 0;
};

}  // namespace hmi
