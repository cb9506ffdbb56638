/*
 * Maps a device's transport to the session class that talks to it and supplies the default
 * compatibility check; both Modbus transports share one session class.
 */
#include "comm/device_session.h"

#include <stdexcept>

#include "comm/fins_session.h"
#include "comm/mc_session.h"
#include "comm/modbus_session.h"
#include "comm/opc_session.h"
#include "comm/s7_session.h"
#include "model/records/all_records.h"

namespace hmi {

// An empty error is what marks success, so this reply accepts the device although its failure
// field reads kUnanswered.
IoReply IDeviceSession::CheckCompatible(const HmiDevice&) { return {}; }

std::unique_ptr<IDeviceSession> CreateDeviceSession(const HmiDevice& device) {
    switch (device.transport) {
    case kHmiTransportModbusTcp:
    case kHmiTransportModbusRtu: return MakeModbusSession(device);
    case kHmiTransportS7Tcp: return MakeS7Session(device);
    case kHmiTransportMc3eTcp: return MakeMcSession(device);
    case kHmiTransportFinsTcp: return MakeFinsSession(device);
    case kHmiTransportOpcUa: return MakeOpcSession(device);
    default: throw std::runtime_error("未知通信协议");
    }
}

}  // namespace hmi
