#pragma once

#include "modbus/modbus_frame_p.h"

// MBAP frame: transaction id, protocol 0, length, unit (7-byte header), function, data.
class ModbusNetFramePrivate : public ModbusFramePrivate {
public:
    static constexpr uint16_t kCapacity = 268;

    ModbusNetFramePrivate();

    ModbusStatus writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) override;
    ModbusStatus readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen, uint16_t* len) override;
    // The header's length field tells the size of the frame.
    int32_t expectedFrameSize() const override;

    uint8_t incrementId = 1;
    uint16_t transactionId = 0;
};
