#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comm/io_records.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// Milliseconds since the tag's last read or write reply, at least 0; negative when it never had
// one.
double TagDataAgeMs(const HmiTag& tag, std::int64_t now_ns);
// A valid value older than this is shown as stale: three poll intervals (at least 20 ms each),
// never under 500 ms; 500 ms without a device.
std::int64_t TagStaleLimitMs(const HmiDevice* device);

// The communication diagnostics report: header, the two report rows, one row per running lane,
// one per PLC tag, or the one "检查结果" row when there is neither. Throws the row appender's
// errors.
std::string BuildCommDiagnosticsReport(const std::vector<hmi::LaneStatus>& lanes, const std::vector<HmiTag>& tags,
                                       std::int64_t now_ns, const std::string& report_time);
