/*
 * Reduces device and tag records to the form a lane stores, and tells whether a stored copy still
 * matches a raw record. Devices are compared by preparing a scratch copy, so that check follows
 * PrepareLaneDevice by itself. Tags are compared field by field without a copy, so PrepareLaneTag
 * and SameLaneTag must be changed together.
 */
#include "comm/lane_device_prep.h"

#include <algorithm>

namespace hmi {

void PrepareLaneDevice(HmiDevice& device) {
    device.name.clear();
    device.status_text.clear();
    device.online = false;
    // A time-out of 5 becomes 20 and 9000 becomes 5000, while zero or a negative value passes
    // through unchanged.
    if (device.timeout_ms > 0) device.timeout_ms = std::clamp(device.timeout_ms, 20, 5000);
    if (device.poll_ms > 0) device.poll_ms = std::max(device.poll_ms, 20);
}

void PrepareLaneTag(HmiTag& tag) {
    const HmiTag defaults;
    tag.name.clear();
    tag.group.clear();
    tag.comment.clear();
    tag.imported = false;
    tag.text_value.clear();
    tag.value = defaults.value;
    tag.valid = defaults.valid;
    tag.status.clear();
    tag.failures = defaults.failures;
    tag.updated_ns = defaults.updated_ns;
    tag.read_elapsed_ms = defaults.read_elapsed_ms;
    tag.write_elapsed_ms = defaults.write_elapsed_ms;
    tag.last_command_id = defaults.last_command_id;
}

bool SameLaneDevice(const HmiDevice& prepared, const HmiDevice& raw, HmiDevice& probe) {
    probe = raw;
    // Without this step a raw time-out of 10 would never equal the stored 20, and the device would
    // look changed at every comparison.
    PrepareLaneDevice(probe);
    return probe == prepared;
}

// Tag equality without the fields PrepareLaneTag clears (name, group, comment, imported); the
// record's own equality already leaves out the text value and the runtime state.
bool SameLaneTag(const HmiTag& prepared, const HmiTag& raw) {
    // A field left out here can change without the comparison noticing. The emptiness checks at
    // the end reject a stored tag that was not prepared.
    return prepared.id == raw.id && prepared.source == raw.source && prepared.device_id == raw.device_id &&
           prepared.address == raw.address && prepared.symbol_path == raw.symbol_path &&
           prepared.symbolic == raw.symbolic && prepared.function == raw.function &&
           prepared.value_type == raw.value_type && prepared.writable == raw.writable &&
           prepared.opc_array_index == raw.opc_array_index && prepared.string_registers == raw.string_registers &&
           prepared.string_byte_order == raw.string_byte_order && prepared.string_encoding == raw.string_encoding &&
           prepared.string_null_terminated == raw.string_null_terminated && prepared.word_order == raw.word_order &&
           prepared.scale == raw.scale && prepared.offset == raw.offset && prepared.on_change == raw.on_change &&
           prepared.on_change_delta == raw.on_change_delta && prepared.name.empty() && prepared.group.empty() &&
           prepared.comment.empty() && !prepared.imported;
}

}  // namespace hmi
