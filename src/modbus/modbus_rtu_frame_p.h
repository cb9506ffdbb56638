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
    // A client on a noisy line takes the first whole frame from the request's unit whose CRC
    // holds, wherever it starts; bytes ahead of the first one from that unit are noise and go.
    bool seekIntactAnswer() override;

private:
    // The size of the answer that would start `at` bytes into the buffer, as expectedFrameSize.
    int32_t answerSizeAt(uint16_t at) const;
    bool intactAt(uint16_t at, uint16_t size) const;
    void dropHead(uint16_t count);

    uint8_t requestUnit_ = 0;
};
