/*
 * Reads and writes coils and discrete inputs, function codes 1, 2, 5 and 15. A call claims the
 * port, stores what the reply must match if it is the first of its request, builds the request and
 * hands it to ModbusExchange. While that reports processing, the caller comes back with the same
 * arguments and the switch takes the Continued branch. The unpacked reads run the packed read into
 * a buffer of the port and then spread the bits out.
 */
#include <cstring>
#include <string>

#include "modbus/modbus_client_port.h"
#include "modbus/modbus_function_common.h"
#include "modbus/modbus_function_text.h"
#include "modbus/modbus_function_write_echo.h"

namespace {

// This is 255 * 8, the number of bits that a one-byte byte count can cover.
constexpr uint16_t MaxBits = 2040;

std::string countTooLarge(uint8_t function, const char* what, uint16_t count) {
    return ModbusFormat("FC%02hhu. Requested count of %s %hu is too large (max=%hu)", function, what, count, MaxBits);
}

// Codes 1 and 2: packed bits, first bit in the lowest bit of the first byte.
ModbusStatus readBits(ModbusClientPortPrivate* p, ModbusObject* client, uint8_t unit, uint8_t function,
                      const char* what, uint16_t offset, uint16_t count, uint8_t* values) {
    // Busy returns before any shared field is touched, as these belong to the request of another
    // object. Only Started checks and records the arguments; Continued goes on with what was
    // recorded then.
    switch (p->claim(client)) {
    case ModbusClientPortPrivate::Claim::Busy: return StatusProcessing;
    case ModbusClientPortPrivate::Claim::Started:
        if (count > MaxBits) return p->fail(StatusBadNotCorrectRequest, countTooLarge(function, what, count));
        p->count = count;
        break;
    case ModbusClientPortPrivate::Claim::Continued: break;
    }
    uint8_t request[4];
    ModbusPutWord(request, offset);
    ModbusPutWord(request + 2, count);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, function, request, sizeof request, reply, sizeof reply, &length, &status))
        return status;
    // Must come before reply[0] is read, because an empty reply leaves the array unset.
    if (length == 0)
        return p->fail(StatusBadNotCorrectResponse, ModbusFormat("FC%02hhu. No data was received", function));
    const uint8_t byteCount = reply[0];
    // The byte count does not include itself, hence the one added: two data bytes make a reply of
    // length 3.
    if (length != byteCount + 1)
        return p->fail(StatusBadNotCorrectResponse, ModbusFormat("FC%02hhu. Incorrect received data size", function));
    // Compared with the count stored at the start, not the argument, which a later call may have
    // changed. For 10 bits, (10 + 7) / 8 gives 2 bytes.
    if (byteCount != (p->count + 7) / 8)
        return p->fail(StatusBadNotCorrectResponse,
                       ModbusFormat("FC%02hhu. 'ByteCount' is not match received one", function));
    // The caller's array is written only after all checks have passed, so a failed read leaves it
    // as it was.
    std::memcpy(values, reply + 1, byteCount);
    return p->finish(StatusGood);
}

// Bit (i mod 8) of packed byte i / 8 becomes byte i of values.
ModbusStatus readBitsUnpacked(ModbusClientPortPrivate* p, ModbusObject* client, uint8_t unit, uint8_t function,
                              const char* what, uint16_t offset, uint16_t count, uint8_t* values) {
    // The packed bits go to the port's own buffer because values has one byte per bit and is
    // filled from it below.
    const ModbusStatus status = readBits(p, client, unit, function, what, offset, count, p->unpackBuffer);
    // A broadcast to unit 0 ends well without a reply, so the buffer holds no bits for this
    // request and must not be unpacked.
    if (!ModbusIsGood(status) || unit == 0) return status;
    // Only the first call of a request checks its arguments, but each call may pass another
    // count: none may reach past the packed buffer.
    if (count > MaxBits) return p->engineFailure(StatusBadNotCorrectRequest, countTooLarge(function, what, count));
    // For i = 10 this takes bit 2 of packed byte 1. The result is 0 or 1 in each byte.
    for (uint16_t i = 0; i < count; ++i) values[i] = (p->unpackBuffer[i / 8] >> (i % 8)) & 1;
    return StatusGood;
}

}  // namespace

ModbusStatus ModbusClientPort::readCoils(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                         uint8_t* values) {
    return readBits(d(), client, unit, 1, "coils", offset, count, values);
}

ModbusStatus ModbusClientPort::readDiscreteInputs(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                                  uint8_t* values) {
    return readBits(d(), client, unit, 2, "inputs", offset, count, values);
}

ModbusStatus ModbusClientPort::readCoilsUnpacked(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                                 uint8_t* values) {
    return readBitsUnpacked(d(), client, unit, 1, "coils", offset, count, values);
}

ModbusStatus ModbusClientPort::readDiscreteInputsUnpacked(ModbusObject* client, uint8_t unit, uint16_t offset,
                                                          uint16_t count, uint8_t* values) {
    return readBitsUnpacked(d(), client, unit, 2, "inputs", offset, count, values);
}

ModbusStatus ModbusClientPort::writeSingleCoil(ModbusObject* client, uint8_t unit, uint16_t offset, bool value) {
    return ModbusWriteSingle(d(), client, unit, 5, offset, value ? 0xFF00 : 0x0000);
}

ModbusStatus ModbusClientPort::writeMultipleCoils(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                                  const uint8_t* values) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case ModbusClientPortPrivate::Claim::Busy: return StatusProcessing;
    case ModbusClientPortPrivate::Claim::Started:
        // The limit makes sure that the byte count below fits its single byte: 2040 coils give
        // 255.
        if (count > MaxBits)
            return p->fail(StatusBadNotCorrectRequest,
                           ModbusFormat("FC15. Requested count of coils %hu is too large (max=%hu)", count, MaxBits));
        // Kept in the port because the reply is checked by a later step that gets p but not the
        // arguments.
        p->offset = offset;
        p->count = count;
        break;
    case ModbusClientPortPrivate::Claim::Continued: break;
    }
    // Two bytes of offset, two of count, one byte count and up to 255 bytes of coils, 260 in all.
    uint8_t request[5 + MaxBits / 8];
    ModbusPutWord(request, offset);
    ModbusPutWord(request + 2, count);
    // A continued call does not check count again, but the cast holds the copy to 255 bytes at
    // most, so it always fits the request array.
    const uint8_t byteCount = static_cast<uint8_t>((count + 7) / 8);
    request[4] = byteCount;
    std::memcpy(request + 5, values, byteCount);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    // Only the part of the array in use is sent: 10 coils need 2 bytes, which makes a request of
    // 7.
    if (!ModbusExchange(p, unit, 15, request, static_cast<uint16_t>(5 + byteCount), reply, sizeof reply, &length,
                        &status))
        return status;
    return ModbusCheckWriteEcho(p, 15, "count", reply, length);
}
