/*
 * Carries out the client requests that read, write and mask 16-bit registers or read a FIFO queue.
 * A call claims the port, builds its request, passes it to ModbusExchange and checks the reply
 * before caller memory is filled. What the reply must match is stored in the port's private object
 * when the operation starts, because the reply may be handled in a later, continued call. A false
 * return from ModbusExchange means there is no reply to judge yet or at all, and its status goes
 * straight to the caller.
 */
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_function_common.h"
#include "modbus/modbus_function_text.h"
#include "modbus/modbus_function_write_echo.h"

namespace {

// 127 registers take 254 bytes, the largest even number a one-byte byte count can hold; 128 would
// wrap to 0.
constexpr uint16_t MaxRegisters = 127;
constexpr uint16_t MaxFifoCount = 31;

using Claim = ModbusClientPortPrivate::Claim;

// bytes must have room for 2 * count bytes; a count of zero writes nothing.
void putWords(uint8_t* bytes, const uint16_t* values, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) ModbusPutWord(bytes + 2 * i, values[i]);
}

// The reverse of putWords: the caller has to make sure that 2 * count bytes were really received.
void getWords(const uint8_t* bytes, uint16_t* values, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) values[i] = ModbusGetWord(bytes + 2 * i);
}

// Codes 3 and 4.
ModbusStatus readRegisters(ModbusClientPortPrivate* p, ModbusObject* client, uint8_t unit, uint8_t function,
                           uint16_t offset, uint16_t count, uint16_t* values) {
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        // Checked just once, when the operation starts; a refused count never reaches the device.
        if (count > MaxRegisters)
            return p->fail(StatusBadNotCorrectRequest,
                           ModbusFormat("FC%02hhu. Requested count of registers %hu is too large (max=%hu)", function,
                                        count, MaxRegisters));
        // Kept for the comparison with the reply, which may arrive during a continued call.
        p->count = count;
        break;
    case Claim::Continued: break;
    }
    uint8_t request[4];
    ModbusPutWord(request, offset);
    ModbusPutWord(request + 2, count);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, function, request, sizeof request, reply, sizeof reply, &length, &status))
        return status;
    // An empty reply has no byte count, so this test must precede the read of reply[0].
    if (length == 0)
        return p->fail(StatusBadNotCorrectResponse, ModbusFormat("FC%02hhu. No data was received", function));
    const uint8_t byteCount = reply[0];
    // The byte count leaves itself out: 10 registers give a byte count of 20 and a length of 21.
    // The sum is computed as int, so 255 + 1 does not wrap.
    if (length != byteCount + 1)
        return p->fail(StatusBadNotCorrectResponse, ModbusFormat("FC%02hhu. Incorrect received data size", function));
    if (byteCount / 2 != p->count)
        return p->fail(StatusBadNotCorrectResponse,
                       ModbusFormat("FC%02hhu. Count of registers is not match received one", function));
    // Uses the stored count, which the reply has just been matched against, so values is filled
    // with as many registers as were asked for at the start.
    getWords(reply + 1, values, p->count);
    return p->finish(StatusGood);
}

}  // namespace

ModbusStatus ModbusClientPort::readHoldingRegisters(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                                    uint16_t* values) {
    return readRegisters(d(), client, unit, 3, offset, count, values);
}

ModbusStatus ModbusClientPort::readInputRegisters(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t count,
                                                  uint16_t* values) {
    return readRegisters(d(), client, unit, 4, offset, count, values);
}

ModbusStatus ModbusClientPort::writeSingleRegister(ModbusObject* client, uint8_t unit, uint16_t offset,
                                                   uint16_t value) {
    // The register value travels as the second word of the request and is compared with the echo
    // in the reply.
    return ModbusWriteSingle(d(), client, unit, 6, offset, value);
}

ModbusStatus ModbusClientPort::writeMultipleRegisters(ModbusObject* client, uint8_t unit, uint16_t offset,
                                                      uint16_t count, const uint16_t* values) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        if (count > MaxRegisters)
            return p->fail(
                StatusBadNotCorrectRequest,
                ModbusFormat("FC16. Requested count of registers %hu is too large (max=%hu)", count, MaxRegisters));
        // ModbusCheckWriteEcho compares the reply with these two fields, so they must be set
        // before the exchange.
        p->offset = offset;
        p->count = count;
        break;
    case Claim::Continued: break;
    }
    // The limit was tested when the operation started, not on continued calls, so this clamp is
    // what keeps putWords inside request.
    const uint16_t sent = count <= MaxRegisters ? count : MaxRegisters;
    uint8_t request[5 + 2 * MaxRegisters];
    ModbusPutWord(request, offset);
    ModbusPutWord(request + 2, count);
    // Three registers give 6 here and a request of 5 + 6 = 11 bytes.
    request[4] = static_cast<uint8_t>(2 * sent);
    putWords(request + 5, values, sent);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 16, request, static_cast<uint16_t>(5 + 2 * sent), reply, sizeof reply, &length,
                        &status))
        return status;
    // The reply carries no register data, just the offset and the count, so no caller memory is
    // written.
    return ModbusCheckWriteEcho(p, 16, "count", reply, length);
}

ModbusStatus ModbusClientPort::maskWriteRegister(ModbusObject* client, uint8_t unit, uint16_t offset, uint16_t andMask,
                                                 uint16_t orMask) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        p->offset = offset;
        // The count field holds the AND mask during this operation; the reply check below reads it
        // back as such.
        p->count = andMask;
        p->orMask = orMask;
        break;
    case Claim::Continued: break;
    }
    uint8_t request[6];
    ModbusPutWord(request, offset);
    ModbusPutWord(request + 2, andMask);
    ModbusPutWord(request + 4, orMask);
    uint8_t reply[6];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 22, request, sizeof request, reply, sizeof reply, &length, &status)) return status;
    // The reply repeats the whole request, so its size is fixed, and testing it first guarantees
    // that the three words read below were received.
    if (length != 6) return p->fail(StatusBadNotCorrectResponse, "FC22. Incorrect received data size");
    if (ModbusGetWord(reply) != p->offset)
        return p->fail(StatusBadNotCorrectResponse, "FC22. Requested offset is not match received one");
    if (ModbusGetWord(reply + 2) != p->count)
        return p->fail(StatusBadNotCorrectResponse, "FC22. Requested 'AndMask' is not match received one");
    if (ModbusGetWord(reply + 4) != p->orMask)
        return p->fail(StatusBadNotCorrectResponse, "FC22. Requested 'OrMask' is not match received one");
    return p->finish(StatusGood);
}

ModbusStatus ModbusClientPort::readWriteMultipleRegisters(ModbusObject* client, uint8_t unit, uint16_t readOffset,
                                                          uint16_t readCount, uint16_t* readValues,
                                                          uint16_t writeOffset, uint16_t writeCount,
                                                          const uint16_t* writeValues) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        // The two counts are limited separately: the read count governs the reply, the write count
        // the size of the request.
        if (readCount > MaxRegisters || writeCount > MaxRegisters)
            return p->fail(
                StatusBadNotCorrectRequest,
                ModbusFormat("FC23. Requested count of registers (read=%hu, write=%hu) is too large (max=%hu)",
                             readCount, writeCount, MaxRegisters));
        // The reply brings back nothing about the write, so the read count is all that has to be
        // remembered.
        p->count = readCount;
        break;
    case Claim::Continued: break;
    }
    const uint16_t sent = writeCount <= MaxRegisters ? writeCount : MaxRegisters;
    uint8_t request[9 + 2 * MaxRegisters];
    ModbusPutWord(request, readOffset);
    ModbusPutWord(request + 2, readCount);
    ModbusPutWord(request + 4, writeOffset);
    ModbusPutWord(request + 6, writeCount);
    // Counts the written bytes alone: with writeCount 2 it is 4, and 9 + 4 = 13 bytes are sent.
    request[8] = static_cast<uint8_t>(2 * sent);
    putWords(request + 9, writeValues, sent);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 23, request, static_cast<uint16_t>(9 + 2 * sent), reply, sizeof reply, &length,
                        &status))
        return status;
    if (length == 0) return p->fail(StatusBadNotCorrectResponse, "FC23. No data was received");
    const uint8_t byteCount = reply[0];
    if (length != byteCount + 1) return p->fail(StatusBadNotCorrectResponse, "FC23. Incorrect received data size");
    if (byteCount / 2 != p->count)
        return p->fail(StatusBadNotCorrectResponse, "FC23. Count registers to read is not match received one");
    // Runs after the size and count checks, so readValues is left untouched when the reply is
    // refused.
    getWords(reply + 1, readValues, p->count);
    return p->finish(StatusGood);
}

ModbusStatus ModbusClientPort::readFIFOQueue(ModbusObject* client, uint8_t unit, uint16_t fifoAddress, uint16_t* values,
                                             uint16_t* count) {
    ModbusClientPortPrivate* p = d();
    // There is no argument to check and nothing to remember, so started and continued calls take
    // the same path.
    if (p->claim(client) == Claim::Busy) return StatusProcessing;
    uint8_t request[2];
    ModbusPutWord(request, fifoAddress);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 24, request, sizeof request, reply, sizeof reply, &length, &status)) return status;
    // Two words, the byte count and the FIFO count, must be present before either is read.
    if (length <= 3) return p->fail(StatusBadNotCorrectResponse, "FC24. Incorrect received data size");
    // Unlike the other reads here, the byte count is a whole word, hence the 2 added to it in the
    // next test.
    const uint16_t byteCount = ModbusGetWord(reply);
    if (length != byteCount + 2)
        return p->fail(StatusBadNotCorrectResponse, "FC24. 'ByteCount' parameter doesn't match actual data size");
    const uint16_t fifoCount = ModbusGetWord(reply + 2);
    // The byte count includes the FIFO count word: 3 queued registers give a byte count of 8 and a
    // length of 10.
    if (byteCount != 2 * fifoCount + 2)
        return p->fail(StatusBadNotCorrectResponse, "FC24. 'ByteCount' parameter doesn't match 'FIFOCount'");
    // Must stay ahead of the copy, as it limits what is written to values to 31 registers.
    if (fifoCount > MaxFifoCount) return p->fail(StatusBad | 0x03, "FC24. 'FIFOCount' is bigger than 31");
    getWords(reply + 4, values, fifoCount);
    *count = fifoCount;
    return p->finish(StatusGood);
}
