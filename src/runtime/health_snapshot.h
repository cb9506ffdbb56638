#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "comm/io_records.h"
#include "model/project/project_model.h"

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// The figures of one frame that the maintenance board shows and the health snapshot exports.
struct HealthFigures {
    std::vector<LaneStatus> lanes;
    int plc_tags = 0;
    int valid_plc_tags = 0;
    // Per device, in device-list order: its PLC tags and how many of them hold a valid value.
    std::vector<int> device_plc_tags;
    std::vector<int> device_valid_plc_tags;
    std::uint64_t queued = 0;
    std::uint64_t pending = 0;
    std::uint64_t errors = 0;
    int active_alarms = 0;
    std::size_t pending_writes = 0;
    bool vision_bound = false;
    bool vision_receiving = false;
};

// Brings the runtime's PLC tag index up to date first. The valid counts of a large project
// may be a few frames old and a busy lane's row one call old, unless `whole` (an export) counts
// every tag again and waits for every lane's exact row.
HealthFigures CollectHealthFigures(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host,
                                   bool whole = false);

// One CSV row of six quoted fields ended by CR LF; throws when the text passes 4 MiB.
void AppendHealthRow(std::string& out, const std::string_view (&fields)[6]);

// The snapshot's CSV text, byte-order mark first. It names no host, port, account or address.
std::string BuildHealthSnapshot(const HmiProjectModel& model, const HealthFigures& figures, const std::tm& local);

}  // namespace hmi
