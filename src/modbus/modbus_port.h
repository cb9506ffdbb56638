#pragma once

#include <cstdint>

#include "modbus/modbus_status.h"

class ModbusPortPrivate;

// Pointer-sized transport handle: the file descriptor of the device or socket, -1 when closed.
using ModbusHandle = intptr_t;

// A transport: one frame buffer, the frame codec and the line or socket. The request engine
// drives it through open, write, read and close; each failure leaves a status and an English
// text that lastErrorText returns until the next failure.
class ModbusPort {
public:
    virtual ~ModbusPort();

    ModbusPort(const ModbusPort&) = delete;
    ModbusPort& operator=(const ModbusPort&) = delete;

    virtual int type() const = 0;  // ModbusPortType
    // The transport calls go to the platform's transport of the port.
    virtual ModbusHandle handle() const;
    virtual ModbusStatus open();
    virtual ModbusStatus close();
    virtual bool isOpen() const;
    // Sends the first writeBufferLength bytes of the frame buffer.
    virtual ModbusStatus write();
    // Receives one answer frame into the frame buffer.
    virtual ModbusStatus read();
    // MBAP ports: the next request carries the same transaction id as the one before.
    virtual void setRepeatLastRequest(bool repeat);
    virtual void setServerMode(bool on);
    // Raw access to the frame buffer.
    virtual ModbusStatus setWriteData(const uint8_t* data, uint16_t len);
    virtual ModbusStatus getReadData(uint8_t* data, uint16_t maxLen, uint16_t* len);
    // Encodes a request (unit, function, data after the function code) into the frame buffer.
    virtual ModbusStatus writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len);
    // Decodes the received frame; data receives what follows the function code.
    virtual ModbusStatus readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen, uint16_t* len);
    virtual const uint8_t* readBufferData() const;
    virtual uint16_t readBufferSize() const;
    virtual uint16_t readBufferLength() const;
    virtual const uint8_t* writeBufferData() const;
    virtual uint16_t writeBufferSize() const;
    virtual uint16_t writeBufferLength() const;

    bool isBlocking() const;
    bool isNonBlocking() const;
    // A setting changed since the last open; the engine closes and reopens the port.
    bool isChanged() const;
    uint32_t timeout() const;
    // Not a change: a new value reaches settings fixed at open only at the next open.
    void setTimeout(uint32_t ms);
    const char* lastErrorText() const;
    // The last write failed because the connection was already lost when its request was
    // about to go out (the port is then closed).
    bool foundClosedOnWrite() const;

protected:
    explicit ModbusPort(ModbusPortPrivate* d);

    ModbusPortPrivate* d_ptr;
};
