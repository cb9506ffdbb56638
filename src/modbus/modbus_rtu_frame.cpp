/*
 * Builds and checks RTU frames in the shared buffer, and finds an answer among noise. writeBuffer
 * remembers the unit a client asked, and seekIntactAnswer later looks for that unit's byte, sizes
 * the candidate with answerSizeAt and accepts it only when its CRC holds.
 */
#include "modbus/modbus_rtu_frame_p.h"

#include <cstring>

#include "modbus/modbus_codecs.h"

ModbusRtuFramePrivate::ModbusRtuFramePrivate() : ModbusFramePrivate(kCapacity) {}

ModbusStatus ModbusRtuFramePrivate::writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) {
    if (len > kMaxData) return setError(StatusBadWriteBufferOverflow, "RTU. Write-buffer overflow");
    if (!serverMode) requestUnit_ = unit;
    uint8_t* out = buffer.get();
    out[0] = unit;
    out[1] = function;
    if (len > 0) std::memcpy(out + 2, data, len);
    // The CRC covers unit, function and data. With 4 data bytes it runs over 6 bytes, lands in
    // out[6] and out[7], and the frame is 8 bytes long.
    const uint16_t crc = ModbusCrc16(out, len + 2u);
    out[len + 2] = static_cast<uint8_t>(crc & 0xFF);
    out[len + 3] = static_cast<uint8_t>(crc >> 8);
    length = static_cast<uint16_t>(len + 4);
    return StatusGood;
}

ModbusStatus ModbusRtuFramePrivate::readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen,
                                               uint16_t* len) {
    const uint8_t* in = buffer.get();
    // Four bytes are unit, function and CRC; anything shorter would make the length - 2 index
    // below wrong.
    if (length < 4) return setError(StatusBadNotCorrectRequest, "RTU. Not correct input. Input data length to small");
    const uint16_t received = static_cast<uint16_t>(in[length - 2] | (in[length - 1] << 8));
    if (ModbusCrc16(in, length - 2u) != received) return setError(StatusBadCrc, "RTU. Wrong CRC");
    *unit = in[0];
    *function = in[1];
    // From here length counts only the data, even if the next check fails, so a frame can be
    // decoded only once.
    length = static_cast<uint16_t>(length - 4);
    if (length > maxLen) return setError(StatusBadReadBufferOverflow, "RTU. Read-buffer overflow");
    if (length > 0) std::memcpy(data, in + 2, length);
    *len = length;
    return StatusGood;
}

bool ModbusRtuFramePrivate::frameIntact(uint16_t size) const { return intactAt(0, size); }

bool ModbusRtuFramePrivate::intactAt(uint16_t at, uint16_t size) const {
    if (size < 4) return false;
    const uint8_t* in = buffer.get() + at;
    return ModbusCrc16(in, size - 2u) == static_cast<uint16_t>(in[size - 2] | (in[size - 1] << 8));
}

void ModbusRtuFramePrivate::dropHead(uint16_t count) {
    // Source and destination overlap, hence memmove.
    std::memmove(buffer.get(), buffer.get() + count, length - count);
    length = static_cast<uint16_t>(length - count);
}

bool ModbusRtuFramePrivate::seekIntactAnswer() {
    if (serverMode) return ModbusFramePrivate::seekIntactAnswer();
    const uint8_t* in = buffer.get();
    uint16_t firstFromUnit = length;
    for (uint16_t at = 0; at < length; ++at) {
        if (in[at] != requestUnit_) continue;
        if (firstFromUnit == length) firstFromUnit = at;
        const int32_t size = answerSizeAt(at);
        // A candidate that is too short, not fully received or has a bad CRC is passed over, and
        // the search moves on one byte.
        if (size < 4 || at + size > length || !intactAt(at, static_cast<uint16_t>(size))) continue;
        dropHead(at);
        // Bytes after the answer are cut off. With 2 noise bytes, an 8-byte answer and 1 stray
        // byte, length goes from 11 to 9 and then to 8.
        length = static_cast<uint16_t>(size);
        return true;
    }
    // Bytes from the first unit match stay, as they may be an answer still arriving. Without a
    // match firstFromUnit equals length and the buffer is emptied.
    dropHead(firstFromUnit);
    return false;
}
