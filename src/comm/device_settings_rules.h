#pragma once

#include <string>
#include <vector>

#include "comm/device_packs.h"

struct HmiDevice;
struct HmiTag;
struct HmiVendorOption;

// The checks that decide whether a device or a string tag may be used for communication. Each
// returns the first broken rule as a message for the user, empty when everything holds; none
// changes, clamps or replaces a value.
namespace hmi {

// Every communication setting of the device, by transport. A Modbus RTU port is "COM" with a
// number 1..65535 or an absolute device path below /dev/.
std::string ValidateDeviceSettings(const HmiDevice& device);
// The device's vendor options against its pack.
std::string ValidateVendorOptions(const HmiDevice& device);
// Options against a pack's option specifications: the part of ValidateVendorOptions after the
// pack was found.
std::string ValidateVendorOptionList(const std::vector<DriverOptionSpec>& specs,
                                     const std::vector<HmiVendorOption>& options);
// Register count, byte order and encoding of a string tag.
std::string ValidateStringTag(const HmiTag& tag);

}  // namespace hmi
