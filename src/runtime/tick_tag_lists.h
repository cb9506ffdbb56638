#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/records/device_records.h"
#include "model/records/tag_list_stamp.h"
#include "model/records/tag_record.h"

namespace hmi {

// The positions of the few tags the runtime tick visits every frame, so that a frame does not
// walk the whole tag list: device tags whose device is missing or disabled, and tags that
// follow the vision link or run an action when they change. Rebuilt only when the device or
// tag revisions move, or the tag list moved or changed size.
class TickTagLists {
public:
    // True when the lists were rebuilt.
    bool Update(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags, std::uint64_t devices_revision,
                std::uint64_t tags_revision);

    const std::vector<std::size_t>& without_usable_device() const { return without_usable_device_; }
    const std::vector<std::size_t>& vision_or_change() const { return vision_or_change_; }

private:
    std::uint64_t devices_revision_ = 0;
    TagListStamp tags_stamp_;
    std::vector<std::size_t> without_usable_device_;
    std::vector<std::size_t> vision_or_change_;
};

// Drops the change baselines of tags that are gone or run no action on change.
void DropIdleBaselines(const std::vector<HmiTag>& tags, std::unordered_map<int, double>& baselines);

}  // namespace hmi
