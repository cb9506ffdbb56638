/*
 * Builds the TCP port types by pairing one shared transport with a different frame codec each. A
 * constructor allocates its codec and passes it through ModbusTcpPortBase to
 * ModbusNewTcpPortPrivate, which joins it to the socket code.
 */
#include "modbus/modbus_tcp_port.h"

#include "modbus/modbus_asc_frame_p.h"
#include "modbus/modbus_net_frame_p.h"
#include "modbus/modbus_net_port_p.h"
#include "modbus/modbus_rtu_frame_p.h"
#include "modbus/modbus_settings.h"

ModbusTcpPortBase::ModbusTcpPortBase(ModbusFramePrivate* frame, bool blocking)
    : ModbusNetPort(ModbusNewTcpPortPrivate(frame, blocking)) {}

ModbusTcpPort::ModbusTcpPort(bool blocking) : ModbusTcpPortBase(new ModbusNetFramePrivate, blocking) {}

int ModbusTcpPort::type() const { return ModbusPortType::Tcp; }

void ModbusTcpPort::setRepeatLastRequest(bool repeat) {
    // The unchecked cast relies on the ModbusTcpPort constructor installing a
    // ModbusNetFramePrivate; with another codec it would be undefined behaviour.
    static_cast<ModbusNetFramePrivate*>(d_ptr->frame.get())->incrementId = repeat ? 0 : 1;
}

ModbusAscOverTcpPort::ModbusAscOverTcpPort(bool blocking) : ModbusTcpPortBase(new ModbusAscFramePrivate, blocking) {}

int ModbusAscOverTcpPort::type() const { return ModbusPortType::AscOverTcp; }

ModbusRtuOverTcpPort::ModbusRtuOverTcpPort(bool blocking) : ModbusTcpPortBase(new ModbusRtuFramePrivate, blocking) {}

int ModbusRtuOverTcpPort::type() const { return ModbusPortType::RtuOverTcp; }
