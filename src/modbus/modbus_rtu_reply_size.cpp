#include "modbus/modbus_rtu_frame_p.h"

namespace {

constexpr int32_t kCrcSize = 2;
constexpr uint8_t kMeiReadDeviceId = 0x0E;

// Unit, function, MEI type, code, conformity, more follows, next object id, object count; then
// per object its id, its length and its bytes.
int32_t DeviceIdAnswerSize(const uint8_t* in, uint16_t length, uint16_t capacity) {
    constexpr uint16_t kObjectsStart = 8;
    if (length < kObjectsStart) return ModbusFramePrivate::kUnknownFrameSize;
    if (in[2] != kMeiReadDeviceId) return ModbusFramePrivate::kUndelimitedFrameSize;
    int32_t position = kObjectsStart;
    for (uint8_t object = 0; object < in[7]; ++object) {
        if (position + 2 > capacity) return position + 2;
        if (position + 2 > length) return ModbusFramePrivate::kUnknownFrameSize;
        position += 2 + in[position + 1];
    }
    return position + kCrcSize;
}

}  // namespace

// An answer comes in pieces, over a serial line or in a gateway's TCP segments; its size says
// when it is whole, without waiting out the line's silence.
int32_t ModbusRtuFramePrivate::answerSizeAt(uint16_t at) const {
    const uint8_t* in = buffer.get() + at;
    const uint16_t length = static_cast<uint16_t>(this->length - at);
    const uint16_t capacity = static_cast<uint16_t>(this->capacity - at);
    if (length < 2) return kUnknownFrameSize;
    const uint8_t function = in[1];
    if ((function & 0x80) != 0) return 3 + kCrcSize;
    switch (function) {
    case 7: return 3 + kCrcSize;
    case 5:
    case 6:
    case 11:
    case 15:
    case 16: return 6 + kCrcSize;
    case 22: return 8 + kCrcSize;
    case 8:
        if (length < 4) return kUnknownFrameSize;
        // The echo of returned query data carries no length of its own.
        return in[2] == 0 && in[3] == 0 ? kUndelimitedFrameSize : 6 + kCrcSize;
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 17:
    case 20:
    case 21:
    case 23: return length < 3 ? kUnknownFrameSize : 3 + in[2] + kCrcSize;
    case 24: return length < 4 ? kUnknownFrameSize : 4 + ((in[2] << 8) | in[3]) + kCrcSize;
    case 43: return DeviceIdAnswerSize(in, length, capacity);
    default: return kUndelimitedFrameSize;
    }
}

int32_t ModbusRtuFramePrivate::expectedFrameSize() const {
    // Requests, which a server reads, are laid out otherwise.
    if (serverMode) return kUndelimitedFrameSize;
    return answerSizeAt(0);
}
