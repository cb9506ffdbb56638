/*
 * Builds ports from a type number and an untyped settings record, in three layers: a bare port, a
 * client port around it, and a client for one unit on top. Each layer calls the one below and
 * passes its null on, so an unknown type creates nothing. The type alone decides how the settings
 * pointer is read, so the two must match.
 */
#include "modbus/modbus_factory.h"

#include "modbus/modbus_client.h"
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_serial_port.h"
#include "modbus/modbus_settings.h"
#include "modbus/modbus_tcp_port.h"
#include "modbus/modbus_udp_port.h"

namespace {

// Without a record the port keeps its defaults.
ModbusPort* ApplySerialSettings(ModbusSerialPort* port, const ModbusSerialSettings* record) {
    if (record == nullptr) return port;
    const ModbusSerialSettings& settings = *record;
    port->setPortName(settings.portName);
    port->setBaudRate(settings.baudRate);
    port->setDataBits(settings.dataBits);
    port->setParity(settings.parity);
    port->setStopBits(settings.stopBits);
    port->setFlowControl(settings.flowControl);
    port->setTimeout(settings.timeoutFirstByte);
    port->setTimeoutInterByte(settings.timeoutInterByte);
    return port;
}

ModbusPort* ApplyNetSettings(ModbusNetPort* port, const ModbusNetSettings* record) {
    // As for the serial ports, no record means that no setter is called.
    if (record == nullptr) return port;
    const ModbusNetSettings& settings = *record;
    port->setHost(settings.host);
    port->setPort(settings.port);
    port->setTimeout(settings.timeout);
    return port;
}

}  // namespace

ModbusPort* ModbusMakePort(int type, const void* settings, bool blocking) {
    // Both casts are made before the type is looked at, which does no harm because only the
    // pointer that fits the chosen case is read. A record of the other kind would be read with the
    // wrong layout, and nothing here can detect it.
    const auto* serial = static_cast<const ModbusSerialSettings*>(settings);
    const auto* net = static_cast<const ModbusNetSettings*>(settings);
    switch (type) {
    // The settings are applied after construction, while the blocking mode is fixed by the
    // constructor.
    case ModbusPortType::Asc: return ApplySerialSettings(new ModbusAscPort(blocking), serial);
    case ModbusPortType::Rtu: return ApplySerialSettings(new ModbusRtuPort(blocking), serial);
    case ModbusPortType::Tcp: return ApplyNetSettings(new ModbusTcpPort(blocking), net);
    case ModbusPortType::Udp: return ApplyNetSettings(new ModbusUdpPort(blocking), net);
    case ModbusPortType::AscOverTcp: return ApplyNetSettings(new ModbusAscOverTcpPort(blocking), net);
    case ModbusPortType::RtuOverTcp: return ApplyNetSettings(new ModbusRtuOverTcpPort(blocking), net);
    case ModbusPortType::AscOverUdp: return ApplyNetSettings(new ModbusAscOverUdpPort(blocking), net);
    case ModbusPortType::RtuOverUdp: return ApplyNetSettings(new ModbusRtuOverUdpPort(blocking), net);
    default: return nullptr;
    }
}

ModbusClientPort* ModbusMakeClientPort(int type, const void* settings, bool blocking) {
    ModbusPort* port = ModbusMakePort(type, settings, blocking);
    // Checked before the allocation, so that no client port is ever built around a null port.
    if (port == nullptr) return nullptr;
    return new ModbusClientPort(port);
}

ModbusClient* ModbusMakeClient(uint8_t unit, int type, const void* settings, bool blocking) {
    ModbusClientPort* clientPort = ModbusMakeClientPort(type, settings, blocking);
    if (clientPort == nullptr) return nullptr;
    // The client port is reachable through the client only, so a caller who has to delete both
    // must fetch it before deleting the client.
    return new ModbusClient(unit, clientPort);
}
