#include "comm/device_session.h"

#include <stdexcept>

#include "comm/modbus_session.h"
#include "model/records/device_records.h"

namespace hmi {

IoReply IDeviceSession::CheckCompatible(const HmiDevice&) { return {}; }

std::unique_ptr<IDeviceSession> CreateDeviceSession(const HmiDevice& device) {
    switch (device.transport) {
        case 0:
        case 1:
            return MakeModbusSession(device);
        case 2:
        case 3:
        case 4:
        case 5:
            // These protocols have no session in this build; refusing here makes every lane
            // report the reason instead of pretending a connection exists.
            throw std::runtime_error("该通信协议的会话尚未提供");
        default:
            throw std::runtime_error("未知通信协议");
    }
}

}  // namespace hmi
