#pragma once

#include <cstdint>
#include <string>

#include "modbus/modbus_port_p.h"

// Host settings and the transport interface that TCP and UDP implement per platform.
class ModbusNetPortPrivate : public ModbusPortPrivate {
public:
  ModbusNetPortPrivate(ModbusFramePrivate* frame, bool blocking);

  virtual ModbusHandle handle() const = 0;
  virtual ModbusStatus open() = 0;
  virtual ModbusStatus close() = 0;
  virtual bool isOpen() const = 0;
  virtual ModbusStatus write() = 0;
  virtual ModbusStatus read() = 0;

  std::string host;
  uint16_t port;
};

// The platform's TCP and UDP transports.
ModbusNetPortPrivate* ModbusNewTcpPortPrivate(ModbusFramePrivate* frame, bool blocking);
ModbusNetPortPrivate* ModbusNewUdpPortPrivate(ModbusFramePrivate* frame, bool blocking);
