#pragma once

#include <string>

#include "comm/device_session.h"

struct HmiDevice;

namespace hmi {

struct TagReading;

// What one applied reading did to its device.
struct DeviceStateChange {
    bool status_changed = false;  // the online flag or the status text changed: log it
    bool went_online = false;
    bool went_offline = false;
};

// What a reading says of its device: a good one is an answer, a failed one what the lane
// judged.
DeviceAnswer ReadingSays(const TagReading& reading);

// The online rule: an answer puts the device online; an online device stays online with
// "通信重试 n/3: …" for its first two consecutive silent readings and goes offline with the
// third; a device that is not online shows each error at once. `failures` counts silent readings
// of any of the device's tags; a reading that says nothing of the device changes nothing.
DeviceStateChange ApplyDeviceReading(HmiDevice& device, int& failures, const TagReading& reading);

}  // namespace hmi
