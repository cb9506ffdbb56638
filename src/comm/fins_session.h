#pragma once

#include <memory>

#include "comm/device_session.h"

struct HmiDevice;

namespace hmi {

// The session of a FINS TCP device (Omron CS/CJ): one FINS connection kept across calls, one
// word, two words or one bit per call.
std::unique_ptr<IDeviceSession> MakeFinsSession(const HmiDevice& device);

}  // namespace hmi
