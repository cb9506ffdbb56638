#pragma once

#include <string>

struct HmiDevice;

namespace hmi {

// The connection a device's traffic runs on: every device has its own lane except Modbus RTU
// devices, which share one per serial port.
std::string LaneKey(const HmiDevice& device);

}  // namespace hmi
