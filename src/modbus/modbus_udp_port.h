#pragma once

#include "modbus/modbus_net_port.h"

class ModbusFramePrivate;

// The UDP transport shared by the three UDP port types.
class ModbusUdpPortBase : public ModbusNetPort {
protected:
    ModbusUdpPortBase(ModbusFramePrivate* frame, bool blocking);
};

// MBAP header and PDU over UDP (port type 3).
class ModbusUdpPort : public ModbusUdpPortBase {
public:
    explicit ModbusUdpPort(bool blocking);
    int type() const override;
    void setRepeatLastRequest(bool repeat) override;
};

// ASCII frames over UDP (port type 6).
class ModbusAscOverUdpPort : public ModbusUdpPortBase {
public:
    explicit ModbusAscOverUdpPort(bool blocking);
    int type() const override;
};

// RTU frames over UDP (port type 7).
class ModbusRtuOverUdpPort : public ModbusUdpPortBase {
public:
    explicit ModbusRtuOverUdpPort(bool blocking);
    int type() const override;
};
