#pragma once

#include <cstdint>
#include <string>

namespace hmi {

// One alarm state change, handed to the event callback and stored in the alarm history.
// kind: 0 raised, 1 recovered, 2 acknowledged, 3 data invalid, 4 data valid again.
struct AlarmEvent {
    std::uint64_t seq = 0;
    int rule = 0;
    int kind = 0;
    std::string time;
    std::string address;
    std::string content;
};

}  // namespace hmi
