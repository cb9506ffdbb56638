#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "checks/checker_sections.h"
#include "comm/device_packs.h"
#include "model/records/enumerations.h"

namespace {

// Collects distinct ids; many writers share few devices, so a hash look-up per writer and one
// sort at the end cost less than an ordered insert per writer.
class DeviceIdSet {
public:
    void insert(int id) {
        if (seen_.insert(id).second) ids_.push_back(id);
    }
    std::vector<int> Ascending() {
        std::sort(ids_.begin(), ids_.end());
        return std::move(ids_);
    }

private:
    std::unordered_set<int> seen_;
    std::vector<int> ids_;
};

// Every device the project can write to, in ascending id order: writable device tags, writing
// widgets with a direct address and macro steps that write or toggle a device tag.
std::vector<int> WrittenDeviceIds(const HmiCheckContext& context) {
    DeviceIdSet ids;
    for (const HmiTag& tag : context.model.tags)
        if (tag.source == kHmiSourceDevice && tag.writable && tag.device_id > 0) ids.insert(tag.device_id);
    for (const HmiWidget& widget : context.model.widgets) {
        if (!widget.direct_address || !widget.WritesValue()) continue;
        const int device_id = widget.same_rw ? widget.read_device : widget.write_device;
        if (device_id > 0) ids.insert(device_id);
    }
    for (const HmiMacro& macro : context.model.restricted_macros) {
        for (const HmiMacroStep& step : macro.steps) {
            if (step.action != kHmiActionWriteValue && step.action != kHmiActionToggleValue) continue;
            const HmiTag* tag = context.FindTag(step.tag_id);
            if (tag != nullptr && tag->source == kHmiSourceDevice && tag->device_id > 0) ids.insert(tag->device_id);
        }
    }
    return ids.Ascending();
}

}  // namespace

void CheckWriteLockWarning(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    for (const int id : WrittenDeviceIds(context)) {
        const HmiDevice* device = context.FindDeviceById(id);
        if (device == nullptr) continue;
        const hmi::IDeviceDriver* pack = hmi::ResolveDeviceDriver(*device);
        if (pack == nullptr) continue;
        if (pack->Descriptor().verification != hmi::kDriverFieldVerified && !device->IsFieldWriteApproved())
            AddCheckIssue(issues, 0, "设备 #" + std::to_string(id), std::string(kProductionWritesLocked), 1);
    }
}
