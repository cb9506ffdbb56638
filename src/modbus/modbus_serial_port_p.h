#pragma once

#include <cstdint>
#include <string>

#include "modbus/modbus_port_p.h"

// Serial settings and the transport interface that each platform implements.
class ModbusSerialPortPrivate : public ModbusPortPrivate {
public:
  ModbusSerialPortPrivate(ModbusFramePrivate* frame, bool blocking);

  virtual ModbusHandle handle() const = 0;
  virtual ModbusStatus open() = 0;
  virtual ModbusStatus close() = 0;
  virtual bool isOpen() const = 0;
  virtual ModbusStatus write() = 0;
  virtual ModbusStatus read() = 0;

  std::string portName;
  int32_t baudRate;
  int8_t dataBits;
  int32_t parity;
  int32_t stopBits;
  int32_t flowControl;
  uint32_t timeoutInterByte;
};

// The platform's serial transport.
ModbusSerialPortPrivate* ModbusNewSerialPortPrivate(ModbusFramePrivate* frame, bool blocking);
