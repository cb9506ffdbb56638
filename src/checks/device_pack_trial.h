#pragma once

#include <string>

#include "comm/device_packs.h"

namespace hmi {

// Case-insensitive for ASCII letters only: the filter occurs in the text after both were lowered
// byte by byte; an empty filter matches everything.
bool TextMatchesFilter(std::string text, std::string filter);

}  // namespace hmi

// What a pack would make of an address, without a device: the Modbus function and zero-based
// offset and whether it could be written, or why it is refused.
std::string OfflineAddressTrial(const hmi::DriverDescriptor& pack, const std::string& address, int value_type,
                                bool for_write);
