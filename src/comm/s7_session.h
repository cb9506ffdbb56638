#pragma once

#include <memory>

#include "comm/device_session.h"

struct HmiDevice;

namespace hmi {

// The session of an S7 TCP device: one tag per call through our S7 client; nothing touches the
// network before the first Read or WriteValue.
std::unique_ptr<IDeviceSession> MakeS7Session(const HmiDevice& device);

}  // namespace hmi
