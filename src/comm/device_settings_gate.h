#pragma once

#include <string>

struct HmiDevice;

namespace hmi {

// Empty when the device's communication settings may be used; else the first broken rule.
std::string ValidateDeviceSettings(const HmiDevice& device);

}  // namespace hmi
