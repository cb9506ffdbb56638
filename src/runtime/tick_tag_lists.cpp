/*
 * Sorts tag positions into two lists and rebuilds both together when a revision or the tag list's
 * stamp changes. The positions index the list given to Update, so call it after edits and before
 * using them.
 */
#include "runtime/tick_tag_lists.h"

#include <unordered_set>

#include "model/records/enumerations.h"

namespace hmi {

bool TickTagLists::Update(const std::vector<HmiDevice>& devices, const std::vector<HmiTag>& tags,
                          std::uint64_t devices_revision, std::uint64_t tags_revision) {
    // Renewed before the test, so the stamp is brought up to date even when the device revision
    // alone would force a rebuild.
    const bool tags_changed = tags_stamp_.Renew(tags, tags_revision);
    if (devices_revision == devices_revision_ && !tags_changed) return false;
    devices_revision_ = devices_revision;

    // The first device with an id decides, as a look-up by id does.
    std::unordered_map<int, bool> usable;
    for (const HmiDevice& device : devices) usable.try_emplace(device.id, device.enabled);
    without_usable_device_.clear();
    vision_or_change_.clear();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const HmiTag& tag = tags[i];
        if (tag.source == kHmiSourceDevice) {
            const auto found = usable.find(tag.device_id);
            // A tag naming an unknown device is treated like one on a disabled device.
            if (found == usable.end() || !found->second) without_usable_device_.push_back(i);
        }
        // Independent of the test above: a device tag with a change action and a disabled device
        // appears in both lists.
        if (tag.source == kHmiSourceVisionResult || tag.source == kHmiSourceVisionParameter ||
            tag.on_change.action != 0)
            vision_or_change_.push_back(i);
    }
    return true;
}

void DropIdleBaselines(const std::vector<HmiTag>& tags, std::unordered_map<int, double>& baselines) {
    if (baselines.empty()) return;
    std::unordered_set<int> taking_part;
    for (const HmiTag& tag : tags) {
        if (tag.on_change.action != 0) taking_part.insert(tag.id);
    }
    std::erase_if(baselines, [&taking_part](const auto& entry) { return !taking_part.contains(entry.first); });
}

}  // namespace hmi
