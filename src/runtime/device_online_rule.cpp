#include "runtime/device_online_rule.h"

#include <utility>

#include "comm/io_records.h"
#include "model/records/device_records.h"

namespace hmi {
namespace {

constexpr int kFailuresToOffline = 3;

}  // namespace

DeviceAnswer ReadingSays(const TagReading& reading) {
    return reading.error.empty() ? DeviceAnswer::kAnswered : reading.device;
}

DeviceStateChange ApplyDeviceReading(HmiDevice& device, int& failures, const TagReading& reading) {
    bool online = device.online;
    std::string status;
    const DeviceAnswer said = ReadingSays(reading);
    // A request that never left says nothing of the device.
    if (said == DeviceAnswer::kNoWord) return {};
    // A refusal the lane took for the device's answer keeps it online, though the tag shows it.
    if (said == DeviceAnswer::kAnswered) {
        failures = 0;
        online = true;
        status = "在线";
    } else {
        ++failures;
        if (device.online && failures < kFailuresToOffline) {
            status = "通信重试 " + std::to_string(failures) + "/3: " + reading.error;
        } else {
            online = false;
            status = reading.error;
        }
    }
    DeviceStateChange change;
    change.status_changed = online != device.online || status != device.status_text;
    change.went_online = online && !device.online;
    change.went_offline = !online && device.online;
    device.online = online;
    device.status_text = std::move(status);
    return change;
}

}  // namespace hmi
