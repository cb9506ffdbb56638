#include "modbus/modbus_net_frame_p.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kHeaderSize = 7;
// The smallest and largest length field of a frame: the unit and function, up to the buffer.
constexpr uint16_t kMinLengthField = 2;
constexpr uint16_t kMaxLengthField = ModbusNetFramePrivate::kCapacity - 6;

uint16_t BigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

}  // namespace

ModbusNetFramePrivate::ModbusNetFramePrivate() : ModbusFramePrivate(kCapacity) {}

ModbusStatus ModbusNetFramePrivate::writeBuffer(uint8_t unit, uint8_t function, const uint8_t* data, uint16_t len) {
    if (!serverMode) {
        idRepeated_ = incrementId == 0;
        transactionId = static_cast<uint16_t>(transactionId + incrementId);
        incrementId = 1;
    }
    if (len > kMaxData) return setError(StatusBadWriteBufferOverflow, "NET. Write-buffer overflow");
    uint8_t* out = buffer.get();
    out[0] = static_cast<uint8_t>(transactionId >> 8);
    out[1] = static_cast<uint8_t>(transactionId & 0xFF);
    out[2] = 0;
    out[3] = 0;
    const uint16_t fieldLength = static_cast<uint16_t>(len + 2);
    out[4] = static_cast<uint8_t>(fieldLength >> 8);
    out[5] = static_cast<uint8_t>(fieldLength & 0xFF);
    out[6] = unit;
    out[7] = function;
    if (len > 0) std::memcpy(out + kHeaderSize + 1, data, len);
    length = static_cast<uint16_t>(len + kHeaderSize + 1);
    return StatusGood;
}

ModbusStatus ModbusNetFramePrivate::readBuffer(uint8_t* unit, uint8_t* function, uint8_t* data, uint16_t maxLen,
                                               uint16_t* len) {
    const uint8_t* in = buffer.get();
    if (length < kHeaderSize + 1)
        return setError(StatusBadNotCorrectResponse, "NET. Not correct response. Responsed data length to small");
    if (in[2] != 0 || in[3] != 0)
        return setError(StatusBadNotCorrectResponse, "NET. Not correct read-buffer's TCP-prefix");
    if (length != BigEndian16(in + 4) + 6)
        return setError(StatusBadNotCorrectResponse,
                        "NET. Not correct read-buffer's TCP-prefix. Size defined in TCP-prefix is not equal to "
                        "actual response-size");
    const uint16_t id = BigEndian16(in);
    if (serverMode)
        transactionId = id;
    else if (id != transactionId)
        return setError(StatusBadNotCorrectResponse,
                        "NET. Not correct response. Requested transaction id is not equal to responded");
    *unit = in[6];
    *function = in[7];
    const uint16_t count = static_cast<uint16_t>(length - kHeaderSize - 1);
    // A reply longer than the caller's room is refused: cutting it would hand on a partial answer.
    if (count > maxLen) return setError(StatusBadReadBufferOverflow, "NET. Read-buffer overflow");
    length = count;
    if (count > 0) std::memcpy(data, in + kHeaderSize + 1, count);
    *len = count;
    return StatusGood;
}

int32_t ModbusNetFramePrivate::expectedFrameSize() const {
    if (length < 6) return kUnknownFrameSize;
    return BigEndian16(buffer.get() + 4) + 6;
}

void ModbusNetFramePrivate::requestGoingOut(bool firstOnConnection) {
    constexpr uint16_t kHalfIdSpace = 0x7FFF;
    const uint16_t advanced = static_cast<uint16_t>(transactionId - lastSentId_);
    if (firstOnConnection)
        earlierIds_ = 0;
    else
        earlierIds_ = static_cast<uint16_t>(std::min<uint32_t>(uint32_t{earlierIds_} + advanced, kHalfIdSpace));
    lastSentId_ = transactionId;
}

bool ModbusNetFramePrivate::tellsEarlierAnswers() const { return !serverMode && !idRepeated_; }

bool ModbusNetFramePrivate::answersEarlierRequest(const uint8_t* at) const {
    // Counted back from the request last sent, so that the ids may wrap.
    const uint16_t behind = static_cast<uint16_t>(lastSentId_ - BigEndian16(at));
    return behind != 0 && behind <= earlierIds_;
}

bool ModbusNetFramePrivate::mayBeginAnswer(const uint8_t* at, uint16_t held) const {
    // Only the id is looked at: an answer that carries it is judged by the read, whose checks
    // of protocol and length give the answer's own faults.
    return at[0] == static_cast<uint8_t>(lastSentId_ >> 8) &&
           (held < 2 || at[1] == static_cast<uint8_t>(lastSentId_ & 0xFF));
}

uint16_t ModbusNetFramePrivate::staleHeadSize() const {
    if (!tellsEarlierAnswers() || length == 0) return 0;
    const uint8_t* in = buffer.get();
    for (uint16_t at = 0; at < length; ++at) {
        const uint8_t* head = in + at;
        const uint16_t held = static_cast<uint16_t>(length - at);
        const bool framed = held >= 6 && head[2] == 0 && head[3] == 0 && BigEndian16(head + 4) >= kMinLengthField &&
                            BigEndian16(head + 4) <= kMaxLengthField;
        if (framed && answersEarlierRequest(head)) {
            // A late or repeated answer goes as a whole, so that its data are never searched; until
            // it is whole the rest is awaited.
            const uint16_t size = static_cast<uint16_t>(BigEndian16(head + 4) + 6);
            return size <= held ? static_cast<uint16_t>(at + size) : at;
        }
        // A whole frame of an unknown id at the head is the codec's to refuse.
        if (mayBeginAnswer(head, held) || (at == 0 && framed)) return at;
    }
    return length;
}
