#pragma once

#include "modbus/modbus_frame_p.h"

// ASCII frame: ':', upper-case hex of unit, function, data and LRC, CR, LF.
class ModbusAscFramePrivate : public ModbusFramePrivate {
public:
    static constexpr uint16_t kCapacity = 529;

    ModbusAscFramePrivate();

    ModbusStatus writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) override;
    ModbusStatus readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen, uint16_t* len) override;
    // The frame ends at the first line feed, and CR comes before it.
    int32_t expectedFrameSize() const override;
    bool frameIntact(uint16_t size) const override;
    // A client on a noisy line takes the answer from its last colon before the line feed:
    // whatever comes ahead of it cannot begin the answer and goes.
    bool seekIntactAnswer() override;
};
