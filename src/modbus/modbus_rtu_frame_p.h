#pragma once

#include "modbus/modbus_frame_p.h"

// RTU frame: unit, function, data, CRC-16 low byte first.
class ModbusRtuFramePrivate : public ModbusFramePrivate {
public:
    static constexpr uint16_t kCapacity = 264;

    ModbusRtuFramePrivate();

    ModbusStatus writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) override;
    ModbusStatus readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen, uint16_t* len) override;
    // An answer's size follows from its function code and, where it varies, its byte count or
    // object list. It is intact when its CRC holds.
    int32_t expectedFrameSize() const override;
    bool frameIntact(uint16_t size) const override;
};
