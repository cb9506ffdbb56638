#pragma once

#include <chrono>
#include <string>

#include "plant_link/plant_link.h"

namespace hmi::plant_link {

// How the operator is told the link's state, in the few words of the ribbon and in the board's line.
enum class StatusTone { kGood, kWarn, kFault };

struct StatusText {
    std::string ribbon;
    std::string board;
    StatusTone tone = StatusTone::kGood;
};

// `now` is when it is shown: the next try is told as a time of day and the seconds left.
StatusText DescribeStatus(const PlantLinkStatus& status, std::chrono::system_clock::time_point now);

}  // namespace hmi::plant_link
