/*
 * Holds the parts of frame handling that do not depend on the frame format. The defaults describe
 * a format that cannot find its own end or tell stale input; derived codecs override them, and
 * frameEnd, dropStaleHead and seekIntactAnswer build on the overrides.
 */
#include "modbus/modbus_frame_p.h"

#include <cstring>

ModbusFramePrivate::ModbusFramePrivate(uint16_t capacity) : capacity(capacity), buffer(new uint8_t[capacity]) {}

int32_t ModbusFramePrivate::expectedFrameSize() const { return kUndelimitedFrameSize; }

bool ModbusFramePrivate::frameIntact(uint16_t) const { return true; }

ModbusFramePrivate::FrameEnd ModbusFramePrivate::frameEnd(uint16_t* size) const {
    const int32_t expected = expectedFrameSize();
    // The two negative marks must be handled before the comparisons below: -1 would pass both of
    // them and be cast to a size of 65535.
    if (expected == kUndelimitedFrameSize) return FrameEnd::Undelimited;
    if (expected == kUnknownFrameSize) return FrameEnd::Partial;
    // Tested before the length, since a frame larger than the buffer would otherwise stay partial
    // for ever.
    if (expected > capacity) return FrameEnd::Overflow;
    if (expected > length) return FrameEnd::Partial;
    *size = static_cast<uint16_t>(expected);
    return frameIntact(*size) ? FrameEnd::Whole : FrameEnd::Broken;
}

void ModbusFramePrivate::requestGoingOut(bool) {}

uint16_t ModbusFramePrivate::staleHeadSize() const { return 0; }

void ModbusFramePrivate::dropStaleHead() {
    // The size is asked for again after each move, because dropping one stale piece can bring
    // another to the head. An override must not return more than length, or the size given to
    // memmove would go below zero.
    for (uint16_t stale = staleHeadSize(); stale > 0 && length > 0; stale = staleHeadSize()) {
        std::memmove(buffer.get(), buffer.get() + stale, length - stale);
        length = static_cast<uint16_t>(length - stale);
    }
}

bool ModbusFramePrivate::seekIntactAnswer() {
    uint16_t size = 0;
    if (frameEnd(&size) != FrameEnd::Whole) return false;
    length = size;
    return true;
}

ModbusStatus ModbusFramePrivate::setError(ModbusStatus newStatus, std::string_view text) {
    status = newStatus;
    errorText.assign(text);
    return newStatus;
}
