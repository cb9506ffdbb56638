#pragma once

#include <string>

#include "comm/io_records.h"

struct HmiDevice;

namespace hmi {

// What one applied pass did to its device.
struct DeviceStateChange {
    bool status_changed = false;  // the online flag or the status text changed: log it
    bool went_online = false;
    bool went_offline = false;
};

// The device line of settings refused before anything was sent.
std::string SettingsRefusedText(const std::string& reason);

// The online rule, once per pass over the device's tags: a pass that heard an answer puts the
// device online; an online device stays online with "通信重试 n/3: …" for its first two silent
// passes in a row and goes offline with the third; a device that is not online shows each
// silence at once. Settings refused here take the device offline with the reason; a pass that
// heard nothing changes nothing.
DeviceStateChange ApplyDevicePass(HmiDevice& device, int& failures, const DevicePass& pass);

}  // namespace hmi
