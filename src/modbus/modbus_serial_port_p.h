/*
 * Holds the line settings that the public serial port reads and writes, on top of the common
 * transport state.
 */
#pragma once

#include <cstdint>
#include <string>

#include "modbus/modbus_port_p.h"

// Serial settings of the serial transport.
class ModbusSerialPortPrivate : public ModbusPortPrivate {
public:
    ModbusSerialPortPrivate(ModbusFramePrivate* frame, bool blocking);

    std::string portName;
    int32_t baudRate;
    int8_t dataBits;
    int32_t parity;
    int32_t stopBits;
    int32_t flowControl;
    // Milliseconds; the first-byte timeout is the base class's timeout.
    uint32_t timeoutInterByte;
};

// The platform's serial transport.
ModbusSerialPortPrivate* ModbusNewSerialPortPrivate(ModbusFramePrivate* frame, bool blocking);
