#pragma once

#include <optional>

#include "model/records/device_records.h"
#include "model/records/tag_record.h"

// What an open runtime value entry will write to, captured when it opens and compared with a
// fresh capture before the input is written. Runtime fields are cleared so that only settings
// are compared.
struct HmiWriteTarget {
    HmiTag tag;
    std::optional<HmiDevice> device;
    int integer_digits = 0;
    int decimal_digits = 0;

    HmiWriteTarget() = default;
    HmiWriteTarget(const HmiTag* write_tag, const HmiDevice* write_device, int integers, int decimals)
        : integer_digits(integers), decimal_digits(decimals) {
        if (write_tag != nullptr) {
            tag = *write_tag;
            tag.value = 0.0;
            tag.text_value.clear();
            tag.status.clear();
            tag.valid = false;
            tag.failures = 0;
            tag.updated_ns = tag.last_command_id = 0;
            tag.read_elapsed_ms = tag.write_elapsed_ms = 0.0;
        }
        if (write_device != nullptr) {
            device = *write_device;
            device->status_text.clear();
            device->online = false;
        }
    }

    bool operator==(const HmiWriteTarget&) const = default;
};
