#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "comm/io_records.h"

class RuntimeHmi;

namespace hmi {

// The figures of one frame that the maintenance board shows and the health snapshot exports.
struct HealthFigures {
    std::vector<LaneStatus> lanes;
    int plc_tags = 0;
    int valid_plc_tags = 0;
    std::uint64_t queued = 0;
    std::uint64_t pending = 0;
    std::uint64_t errors = 0;
    int active_alarms = 0;
    std::size_t pending_writes = 0;
    bool vision_bound = false;
    bool vision_receiving = false;
};

HealthFigures CollectHealthFigures(const RuntimeHmi& hmi);

// One CSV row of six quoted fields ended by CR LF; throws when the text passes 4 MiB.
void AppendHealthRow(std::string& out, const std::string_view (&fields)[6]);

// The snapshot's CSV text, byte-order mark first. It names no host, port, account or address.
std::string BuildHealthSnapshot(const RuntimeHmi& hmi, const HealthFigures& figures, const std::tm& local);

}  // namespace hmi
