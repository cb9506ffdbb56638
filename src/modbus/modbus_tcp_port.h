#pragma once

#include "modbus/modbus_net_port.h"

class ModbusFramePrivate;

// The TCP transport shared by the three TCP port types.
class ModbusTcpPortBase : public ModbusNetPort {
protected:
    ModbusTcpPortBase(ModbusFramePrivate* frame, bool blocking);
};

// MBAP header and PDU over TCP: Modbus TCP (port type 2).
class ModbusTcpPort : public ModbusTcpPortBase {
public:
    explicit ModbusTcpPort(bool blocking);
    int type() const override;
    void setRepeatLastRequest(bool repeat) override;
};

// ASCII frames over TCP (port type 4).
class ModbusAscOverTcpPort : public ModbusTcpPortBase {
public:
    explicit ModbusAscOverTcpPort(bool blocking);
    int type() const override;
};

// RTU frames over TCP (port type 5).
class ModbusRtuOverTcpPort : public ModbusTcpPortBase {
public:
    explicit ModbusRtuOverTcpPort(bool blocking);
    int type() const override;
};
