#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class HmiProjectModel;

namespace hmi {

class DisplayHost;

// One row of the alarm table widget as it is shown.
struct AlarmTableRow {
    int rule_id = 0;
    std::string time;
    std::string address;
    std::string content;
    std::uint32_t content_color = 0;
    std::string count;
    std::string status;
    bool status_warning = false;
    std::string source_status;  // the bound tag's runtime status, for the tooltip
};

// The rows in rule order: at run time every enabled rule that is not quiet (valid data, inactive,
// never raised or acknowledged); in the designer's preview the rules that are active.
std::vector<AlarmTableRow> AlarmTableRows(const HmiProjectModel& model, DisplayHost& host, bool preview);

}  // namespace hmi
