/*
 * Indexes the PLC tags by device and keeps a running count of the valid ones. Update must come
 * before CountValid with the same tag list, since the stored positions point into it. A rebuild
 * zeroes the counts and marks them stale, so the next CountValid visits every PLC tag; later calls
 * go round in slices.
 */
#include "runtime/plc_tag_index.h"

#include <algorithm>

#include "model/records/enumerations.h"

namespace hmi {

bool PlcTagIndex::Update(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags,
                         std::uint64_t devices_revision, std::uint64_t tags_revision) {
    if (devices_revision == devices_revision_ && tags_revision == tags_revision_ && tags.data() == tags_data_ &&
        tags.size() == tag_count_ && devices.size() == device_count_)
        return false;
    devices_revision_ = devices_revision;
    tags_revision_ = tags_revision;
    tags_data_ = tags.data();
    tag_count_ = tags.size();
    device_count_ = devices.size();

    device_ids_.clear();
    for (std::size_t position = 0; position < devices.size(); ++position)
        device_ids_.emplace_back(devices[position].id, position);
    // The stable sort keeps equal ids in list order, so the erase below leaves the first. Ids 7,
    // 3, 7 become (3,1), (7,0), (7,2), and (7,2) is dropped.
    std::stable_sort(device_ids_.begin(), device_ids_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    device_ids_.erase(std::unique(device_ids_.begin(), device_ids_.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      device_ids_.end());

    plc_tags_.clear();
    device_of_.clear();
    by_device_.assign(devices.size(), {});
    for (std::size_t position = 0; position < tags.size(); ++position) {
        const HmiTag& tag = tags[position];
        if (tag.source != kHmiSourceDevice) continue;
        // Needs device_ids_ already sorted. A tag whose device is not found still counts in the
        // total, but under no device.
        const std::size_t device = DevicePosition(tag.device_id);
        plc_tags_.push_back(position);
        device_of_.push_back(device);
        if (device != kNoDevice) by_device_[device].push_back(position);
    }
    // Zero flags match the zero totals; CountValid only adds differences, so both must be reset
    // together.
    counted_valid_.assign(plc_tags_.size(), 0);
    valid_ = 0;
    valid_by_device_.assign(devices.size(), 0);
    next_slice_ = 0;
    counts_stale_ = true;
    return true;
}

void PlcTagIndex::CountValid(const std::vector<HmiTag>& tags, bool whole) {
    const std::size_t count = plc_tags_.size();
    // With 40000 PLC tags, the third slice takes the last 7232 and wraps to the first 9152. With
    // none, no visit is made and nothing is indexed.
    const std::size_t visits = whole || counts_stale_ ? count : std::min(kValiditySlice, count);
    counts_stale_ = false;
    for (std::size_t visit = 0; visit < visits; ++visit) {
        const std::size_t i = next_slice_;
        next_slice_ = next_slice_ + 1 == count ? 0 : next_slice_ + 1;
        const std::uint8_t valid = tags[plc_tags_[i]].valid ? 1 : 0;
        if (valid == counted_valid_[i]) continue;
        counted_valid_[i] = valid;
        const int change = valid != 0 ? 1 : -1;
        valid_ += change;
        if (device_of_[i] != kNoDevice) valid_by_device_[device_of_[i]] += change;
    }
}

std::size_t PlcTagIndex::DevicePosition(int device_id) const {
    const auto found = std::lower_bound(device_ids_.begin(), device_ids_.end(), device_id,
                                        [](const auto& entry, int id) { return entry.first < id; });
    return found != device_ids_.end() && found->first == device_id ? found->second : kNoDevice;
}

}  // namespace hmi
