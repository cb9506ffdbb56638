#include "comm/device_session.h"

#include <stdexcept>

#include "comm/opc_session.h"
#include "model/records/all_records.h"

namespace hmi {

IoReply IDeviceSession::CheckCompatible(const HmiDevice&) { return {}; }

std::unique_ptr<IDeviceSession> CreateDeviceSession(const HmiDevice& device) {
    if (device.transport < 0 || device.transport > 5) throw std::runtime_error("未知通信协议");
    if (device.transport == kHmiTransportOpcUa) return MakeOpcSession(device);
    // The protocol sessions are not part of this build yet; refusing here makes every lane
    // report the reason instead of pretending a connection exists.
    throw std::runtime_error("该通信协议的会话尚未提供");
}

}  // namespace hmi
