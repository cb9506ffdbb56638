#include "runtime/device_online_rule.h"

#include <utility>

#include "comm/io_records.h"
#include "model/records/device_records.h"

namespace hmi {
namespace {

constexpr int kFailuresToOffline = 3;

}  // namespace

DeviceStateChange ApplyDeviceReading(HmiDevice& device, int& failures, const TagReading& reading) {
    bool online = device.online;
    std::string status;
    // A refusal is the device's answer: it is online, though the tag shows the error.
    if (reading.error.empty() || MeaningOf(reading.failure).device_answered) {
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
