#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/tag_record.h"

namespace hmi {

// Where the PLC tags lie in the tag list and which device each belongs to, so that a window
// drawn every frame does not walk the whole tag list. Rebuilt only when the device or tag
// revisions move, or the tag list moved or changed size.
//
// It also keeps how many PLC tags hold a valid value, in all and per device. Visiting 100 000
// tag records costs more than a frame may, so each count visits the next slice of them and
// corrects the totals by the flags that changed: a count is then at most a few calls old.
class PlcTagIndex {
public:
    static constexpr std::size_t kNoDevice = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t kValiditySlice = 16384;

    // True when the index was rebuilt.
    bool Update(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags, std::uint64_t devices_revision,
                std::uint64_t tags_revision);

    // Positions of the PLC tags, in list order.
    const std::vector<std::size_t>& plc_tags() const { return plc_tags_; }
    // For each entry of plc_tags(): the position of its device in the device list, or kNoDevice.
    const std::vector<std::size_t>& device_of() const { return device_of_; }
    // Positions of the PLC tags of the device at this position in the device list.
    const std::vector<std::size_t>& TagsOfDevice(std::size_t device_position) const {
        return by_device_[device_position];
    }
    // Position of the first device with the id (as a look-up by id finds it), or kNoDevice.
    std::size_t DevicePosition(int device_id) const;

    // Brings the valid counts up to date: every PLC tag after a rebuild or when `whole`, else
    // the next slice. `tags` is the list the index was last updated with.
    void CountValid(const std::vector<HmiTag>& tags, bool whole);
    int valid() const { return valid_; }
    // Per device position: how many of its PLC tags hold a valid value.
    const std::vector<int>& valid_by_device() const { return valid_by_device_; }

private:
    std::uint64_t devices_revision_ = 0;
    std::uint64_t tags_revision_ = 0;
    const HmiTag* tags_data_ = nullptr;
    std::size_t tag_count_ = 0;
    std::size_t device_count_ = 0;
    std::vector<std::size_t> plc_tags_;
    std::vector<std::size_t> device_of_;
    std::vector<std::vector<std::size_t>> by_device_;
    std::vector<std::pair<int, std::size_t>> device_ids_;  // sorted by id, first position per id
    // The valid flag each PLC tag had at its last visit, and where the next slice starts.
    std::vector<std::uint8_t> counted_valid_;
    bool counts_stale_ = true;
    std::size_t next_slice_ = 0;
    int valid_ = 0;
    std::vector<int> valid_by_device_;
};

}  // namespace hmi
