/*
 * Turns unit, function and data into a Modbus ASCII frame and back, working on the buffer and
 * length inherited from ModbusFramePrivate. Sending builds the raw bytes with their LRC first and
 * then spells them as hex; receiving checks the delimiters, the hex characters and the LRC in that
 * order before handing out the data. The other methods judge bytes as they arrive: where the frame
 * ends, whether its ending is whole and, for a client, where the answer begins.
 */
#include "modbus/modbus_asc_frame_p.h"

#include <cstring>

#include "modbus/modbus_codecs.h"

namespace {
// Unit, function, 260 data bytes and the LRC.
constexpr uint16_t kMaxDecoded = 263;
}  // namespace

ModbusAscFramePrivate::ModbusAscFramePrivate() : ModbusFramePrivate(kCapacity) {}

ModbusStatus ModbusAscFramePrivate::writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) {
    if (len > kMaxData) return setError(StatusBadWriteBufferOverflow, "ASCII. Write-buffer overflow");
    uint8_t raw[kMaxDecoded];
    raw[0] = unit;
    raw[1] = function;
    if (len > 0) std::memcpy(raw + 2, data, len);
    // The LRC covers unit, function and data, not the colon or CR LF. With 4 data bytes, 7 raw
    // bytes become 14 characters and the frame is 17 long.
    raw[len + 2] = ModbusLrc(raw, len + 2u);
    uint8_t* out = buffer.get();
    out[0] = ':';
    const uint32_t chars = ModbusBytesToAscii(raw, reinterpret_cast<char*>(out + 1), len + 3u);
    out[chars + 1] = '\r';
    out[chars + 2] = '\n';
    length = static_cast<uint16_t>(chars + 3);
    return StatusGood;
}

ModbusStatus ModbusAscFramePrivate::readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen,
                                               uint16_t* len) {
    const uint8_t* in = buffer.get();
    // Nine characters make the shortest frame: the colon, 6 hex characters for unit, function and
    // LRC, then CR and LF.
    if (length < 9)
        return setError(StatusBadNotCorrectRequest, "ASCII. Not correct response. Responsed data length is too small");
    if (in[0] != ':') return setError(StatusBadAscMissColon, "ASCII. Missed colon ':' symbol");
    if (in[length - 2] != '\r' || in[length - 1] != '\n')
        return setError(StatusBadAscMissCrLf, "ASCII. Missed CR-LF ending symbols");
    uint8_t decoded[kMaxDecoded];
    const uint16_t count = ModbusAsciiToBytes(reinterpret_cast<const char*>(in + 1), decoded, length - 3u);
    // From here length counts decoded bytes instead of characters, and later the data bytes alone.
    length = count;
    if (count == 0) return setError(StatusBadAscChar, "ASCII. Bad ASCII symbol");
    if (ModbusLrc(decoded, count - 1u) != decoded[count - 1]) return setError(StatusBadLrc, "ASCII. Error LRC");
    *unit = decoded[0];
    *function = decoded[1];
    length = static_cast<uint16_t>(count - 3);
    if (length > maxLen) return setError(StatusBadReadBufferOverflow, "ASCII. Read-buffer overflow");
    if (length > 0) std::memcpy(data, decoded + 2, length);
    *len = length;
    return StatusGood;
}

int32_t ModbusAscFramePrivate::expectedFrameSize() const {
    const void* lineFeed = std::memchr(buffer.get(), '\n', length);
    if (lineFeed == nullptr) return kUnknownFrameSize;
    return static_cast<int32_t>(static_cast<const uint8_t*>(lineFeed) - buffer.get()) + 1;
}

bool ModbusAscFramePrivate::frameIntact(uint16_t size) const { return size >= 2 && buffer[size - 2] == '\r'; }

bool ModbusAscFramePrivate::seekIntactAnswer() {
    if (!serverMode) {
        const uint8_t* in = buffer.get();
        const void* colon = std::memchr(in, ':', length);
        // Without a colon start equals length, so the whole buffer is dropped below.
        uint16_t start = colon != nullptr ? static_cast<uint16_t>(static_cast<const uint8_t*>(colon) - in) : length;
        if (const void* lineFeed = std::memchr(in + start, '\n', length - start); lineFeed != nullptr) {
            // Walks back from the line feed to the nearest colon, so a broken frame ahead of the
            // answer is cut off with the noise.
            for (auto at = static_cast<uint16_t>(static_cast<const uint8_t*>(lineFeed) - in); at > start; --at) {
                if (in[at] == ':') {
                    start = at;
                    break;
                }
            }
        }
        std::memmove(buffer.get(), in + start, length - start);
        length = static_cast<uint16_t>(length - start);
    }
    return ModbusFramePrivate::seekIntactAnswer();
}
