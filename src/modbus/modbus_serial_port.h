#pragma once

#include <cstdint>

#include "modbus/modbus_port.h"

class ModbusFramePrivate;
class ModbusSerialPortPrivate;

// RTU or ASCII frames on a serial line. The port is named by its device path
// ("/dev/ttyUSB0", a pseudo-terminal); a bare name is looked up under /dev/.
class ModbusSerialPort : public ModbusPort {
public:
    // Each setter marks the port changed only when the value differs from the stored one.
    const char* portName() const;
    void setPortName(const char* portName);
    int32_t baudRate() const;
    void setBaudRate(int32_t baudRate);
    int8_t dataBits() const;
    void setDataBits(int8_t dataBits);
    int32_t parity() const;  // ModbusParity
    void setParity(int32_t parity);
    int32_t stopBits() const;  // ModbusStopBits
    void setStopBits(int32_t stopBits);
    int32_t flowControl() const;  // ModbusFlowControl
    void setFlowControl(int32_t flowControl);
    uint32_t timeoutInterByte() const;
    void setTimeoutInterByte(uint32_t ms);

protected:
    ModbusSerialPort(ModbusFramePrivate* frame, bool blocking);

private:
    ModbusSerialPortPrivate* serial() const;
};

// ASCII frames on a serial line (port type 0).
class ModbusAscPort : public ModbusSerialPort {
public:
    explicit ModbusAscPort(bool blocking);
    int type() const override;
};

// RTU frames on a serial line (port type 1).
class ModbusRtuPort : public ModbusSerialPort {
public:
    explicit ModbusRtuPort(bool blocking);
    int type() const override;
};
