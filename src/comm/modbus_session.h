#pragma once

#include <memory>

#include "comm/device_session.h"

namespace hmi {

// A Modbus TCP (transport 0) or RTU (transport 1) session on the program's Modbus library. An
// RTU session holds its port's bus lease for its whole life and serves every device on that
// port, retargeted by CheckCompatible. Throws std::runtime_error with the user message when
// the device cannot be served.
std::unique_ptr<IDeviceSession> MakeModbusSession(HmiDevice device);

}  // namespace hmi
