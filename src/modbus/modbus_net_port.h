#pragma once

#include <cstdint>

#include "modbus/modbus_port.h"

class ModbusNetPortPrivate;

// A port that talks to a host and port over IPv4.
class ModbusNetPort : public ModbusPort {
public:
    // Each setter marks the port changed only when the value differs from the stored one.
    const char* host() const;
    void setHost(const char* host);
    uint16_t port() const;
    void setPort(uint16_t port);

protected:
    explicit ModbusNetPort(ModbusNetPortPrivate* d);

    ModbusNetPortPrivate* net() const;
};
