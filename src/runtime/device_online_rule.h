#pragma once

#include <string>

struct HmiDevice;

namespace hmi {

struct TagReading;

// What one applied reading did to its device.
struct DeviceStateChange {
    bool status_changed = false;  // the online flag or the status text changed: log it
    bool went_online = false;
    bool went_offline = false;
};

// The online rule: a good reading puts the device online; an online device stays online with
// "通信重试 n/3: …" for its first two consecutive failures and goes offline with the third; a
// device that is not online shows each error at once. `failures` counts failed readings of any
// of the device's tags; a reading the device refused is an answer and counts as good for it.
DeviceStateChange ApplyDeviceReading(HmiDevice& device, int& failures, const TagReading& reading);

}  // namespace hmi
