#pragma once

#include <memory>

#include "comm/device_session.h"

struct HmiDevice;

namespace hmi {

// The session of an MC 3E TCP device: one tag per call in 3E binary frames, each transaction
// (connect, send and receive) under one deadline.
std::unique_ptr<IDeviceSession> MakeMcSession(const HmiDevice& device);

}  // namespace hmi
