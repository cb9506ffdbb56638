#pragma once

#include <string>

struct HmiDevice;
struct HmiTag;

namespace hmi {

// Whether a tag's address suits its S7, MC 3E or FINS device; empty when it does, else the
// refusal. S7 addresses go through ParseS7Address.
std::string ValidateNativeAddress(const HmiDevice& device, const HmiTag& tag, bool for_write);

}  // namespace hmi
