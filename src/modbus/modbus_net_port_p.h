#pragma once

#include <cstdint>
#include <string>

#include "modbus/modbus_port_p.h"

// Host settings of the TCP and UDP transports.
class ModbusNetPortPrivate : public ModbusPortPrivate {
public:
    ModbusNetPortPrivate(ModbusFramePrivate* frame, bool blocking);

    std::string host;
    uint16_t port;
};

// The platform's TCP and UDP transports.
ModbusNetPortPrivate* ModbusNewTcpPortPrivate(ModbusFramePrivate* frame, bool blocking);
ModbusNetPortPrivate* ModbusNewUdpPortPrivate(ModbusFramePrivate* frame, bool blocking);
