/*
 * Turns the outcome of one communication pass into a device's online flag and status text, and
 * reports what changed.
 */
#include "runtime/device_online_rule.h"

#include <utility>

#include "model/records/device_records.h"

namespace hmi {
namespace {

constexpr int kFailuresToOffline = 3;

}  // namespace

std::string SettingsRefusedText(const std::string& reason) { return "设备设置被拒绝，未通信：" + reason; }

DeviceStateChange ApplyDevicePass(HmiDevice& device, int& failures, const DevicePass& pass) {
    bool online = device.online;
    std::string status;
    switch (pass.said) {
    // Leaves the device and its failure count as they were.
    case DeviceAnswer::kNoWord: return {};
    case DeviceAnswer::kAnswered:
        failures = 0;
        online = true;
        status = "在线";
        break;
    case DeviceAnswer::kSettingsRefused:
        failures = 0;
        online = false;
        status = SettingsRefusedText(pass.error);
        break;
    case DeviceAnswer::kSilent:
        ++failures;
        // An online device stays online through failures 1 and 2 and drops at the third; one
        // already offline shows the error at once.
        if (device.online && failures < kFailuresToOffline) {
            status = "通信重试 " + std::to_string(failures) + "/3: " + pass.error;
        } else {
            online = false;
            status = pass.error;
        }
        break;
    }
    DeviceStateChange change;
    // Compared with the old values, so this has to come before the device is updated.
    change.status_changed = online != device.online || status != device.status_text;
    change.went_online = online && !device.online;
    change.went_offline = !online && device.online;
    device.online = online;
    device.status_text = std::move(status);
    return change;
}

}  // namespace hmi
