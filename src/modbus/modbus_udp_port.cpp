/*
 * Gives the datagram transport its three framings: the subclass picks the codec and the type
 * number, while ModbusUdpPortBase only hands the codec on to ModbusNewUdpPortPrivate. Another
 * framing would need just a subclass, with no change to the socket code.
 */
#include "modbus/modbus_udp_port.h"

#include "modbus/modbus_asc_frame_p.h"
#include "modbus/modbus_net_frame_p.h"
#include "modbus/modbus_net_port_p.h"
#include "modbus/modbus_rtu_frame_p.h"
#include "modbus/modbus_settings.h"

ModbusUdpPortBase::ModbusUdpPortBase(ModbusFramePrivate* frame, bool blocking)
    : ModbusNetPort(ModbusNewUdpPortPrivate(frame, blocking)) {}

ModbusUdpPort::ModbusUdpPort(bool blocking) : ModbusUdpPortBase(new ModbusNetFramePrivate, blocking) {}

int ModbusUdpPort::type() const { return ModbusPortType::Udp; }

void ModbusUdpPort::setRepeatLastRequest(bool repeat) {
    // This static_cast depends on the codec chosen in the ModbusUdpPort constructor; change the
    // two together.
    static_cast<ModbusNetFramePrivate*>(d_ptr->frame.get())->incrementId = repeat ? 0 : 1;
}

ModbusAscOverUdpPort::ModbusAscOverUdpPort(bool blocking) : ModbusUdpPortBase(new ModbusAscFramePrivate, blocking) {}

int ModbusAscOverUdpPort::type() const { return ModbusPortType::AscOverUdp; }

ModbusRtuOverUdpPort::ModbusRtuOverUdpPort(bool blocking) : ModbusUdpPortBase(new ModbusRtuFramePrivate, blocking) {}

int ModbusRtuOverUdpPort::type() const { return ModbusPortType::RtuOverUdp; }
