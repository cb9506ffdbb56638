#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "comm/device_session.h"
#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// What the I/O engine hands out. Times are steady-clock nanoseconds, durations milliseconds.
namespace hmi {

// The newest result of one tag transaction. A failed read that fails the device is shown on
// every tag of it; the device's state comes from its passes.
struct TagReading {
    std::int32_t device_id = 0;
    std::int32_t tag_id = 0;
    double value = 0.0;
    double elapsed_ms = 0.0;
    std::string error;
    std::int64_t time = 0;
    std::string text;
    IoFailure failure = IoFailure::kUnanswered;
    // What a failed reading says of its device, as the lane judged it within its pass.
    DeviceAnswer device = DeviceAnswer::kSilent;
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
    // What a failed write means for the output: refused or never sent, or unknown.
    IoFailure failure = IoFailure::kUnanswered;
};

// What one whole pass over a device's tags heard of the device: it answered when any tag got an
// answer, else it was silent when any request met silence, else its settings were refused here.
// A pass that heard nothing is not told. `error` is the first silence or the refusal.
struct DevicePass {
    std::int32_t device_id = 0;
    DeviceAnswer said = DeviceAnswer::kNoWord;
    std::string error;
    std::int64_t time = 0;
};

struct IoResults {
    std::vector<TagReading> readings;
    std::vector<WriteCompletion> completions;
    // In the order the passes ended.
    std::vector<DevicePass> passes;
    // The command ids of the failed releases the lanes still write again, taken with the
    // completions above.
    std::vector<std::uint64_t> owed_releases;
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
