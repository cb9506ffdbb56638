#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// What the I/O engine hands out. Times are steady-clock nanoseconds, durations milliseconds.
namespace hmi {

// The newest result of one tag transaction.
struct TagReading {
    std::int32_t device_id = 0;
    std::int32_t tag_id = 0;
    double value = 0.0;
    double elapsed_ms = 0.0;
    std::string error;
    std::int64_t time = 0;
    std::string text;
};

// The outcome of one accepted write; command_id 0 marks a release a lane wrote on its own.
struct WriteCompletion {
    std::int32_t device_id = 0;
    std::int32_t tag_id = 0;
    double value = 0.0;
    double elapsed_ms = 0.0;
    std::string error;
    std::int64_t time = 0;
    std::string text;
    std::uint64_t command_id = 0;
};

struct IoResults {
    std::vector<TagReading> readings;
    std::vector<WriteCompletion> completions;
};

// One row of the engine's lane overview.
struct LaneStatus {
    std::string key;
    std::uint64_t devices = 0;
    std::uint64_t queued_writes = 0;
    std::uint64_t pending_commands = 0;
    std::uint64_t transactions = 0;
    std::uint64_t errors = 0;
    double last_ms = 0.0;
    double max_ms = 0.0;
    double mean_ms = 0.0;
};

// One device of a lane with the tags it polls, both stripped of what does not reach the wire.
struct LaneDevice {
    HmiDevice device;
    std::vector<HmiTag> tags;
};

}  // namespace hmi
