/*
 * Packs a list of file records into one Modbus request, function code 20 to read and 21 to write,
 * and checks the reply before reporting success. Both operations first claim the port: a started
 * call has its arguments checked, a continued one skips those checks, and a busy one returns
 * StatusProcessing. The request is built again on any call that gets past them, so records and
 * values must stay valid and unchanged until the operation finishes.
 */
#include "modbus/modbus_client_port.h"
#include "modbus/modbus_function_common.h"
#include "modbus/modbus_function_text.h"

namespace {

using Claim = ModbusClientPortPrivate::Claim;

// At 7 bytes per sub-request, 35 records make 245 bytes, which still fits the one-byte byte count.
constexpr uint8_t MaxRecords = 35;
constexpr uint16_t MaxRecordBytes = 251;
constexpr uint8_t ReferenceType = 0x06;

}  // namespace

ModbusStatus ModbusClientPort::readFileRecord(ModbusObject* client, uint8_t unit, const ModbusFileRecord* records,
                                              uint8_t recordCount, uint8_t* data, uint8_t* dataLength) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        if (recordCount > MaxRecords)
            return p->fail(
                StatusBadNotCorrectRequest,
                ModbusFormat("FC20. Requested records count %u is too large (max=%u)", recordCount, MaxRecords));
        for (uint8_t i = 0; i < recordCount; ++i) {
            if (records[i].recordLength > MaxRecordBytes)
                return p->fail(StatusBadNotCorrectRequest,
                               ModbusFormat("FC20. Requested record buffer len is too large (max=%u)", MaxRecordBytes));
        }
        break;
    case Claim::Continued: break;
    }
    // A continued call has not been through the count check, so the clamp keeps the loop below
    // inside request.
    const uint8_t sentRecords = recordCount <= MaxRecords ? recordCount : MaxRecords;
    uint8_t request[1 + 7 * MaxRecords];
    // Two records give 14 here and 15 bytes sent, because this byte does not count itself.
    request[0] = static_cast<uint8_t>(7 * sentRecords);
    for (uint8_t i = 0; i < sentRecords; ++i) {
        uint8_t* subRequest = request + 1 + 7 * i;
        subRequest[0] = ReferenceType;
        ModbusPutWord(subRequest + 1, records[i].fileNumber);
        ModbusPutWord(subRequest + 3, records[i].recordNumber);
        ModbusPutWord(subRequest + 5, records[i].recordLength);
    }
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 20, request, static_cast<uint16_t>(1 + 7 * sentRecords), reply, sizeof reply, &length,
                        &status))
        return status;
    // Must come before reply[0] is read, as an empty reply puts nothing there.
    if (length == 0) return p->fail(StatusBadNotCorrectResponse, "FC20. Incorrect received data size");
    const uint8_t byteCount = reply[0];
    if (length != byteCount + 1)
        return p->fail(StatusBadNotCorrectResponse, "FC20. 'ByteCount' parameter doesn't match actual data size");
    uint16_t appended = 0;
    // A sub-response is a length byte, a reference type and data, the length covering the last
    // two. With length 5 at index 1, the type is at 2, two words fill 3 to 6 and the next length
    // is at 7.
    for (uint16_t index = 1; byteCount > 1 && index < byteCount;) {
        const uint8_t subLength = reply[index];
        // A sub-response must lie within the reply: a longer one would run past the data received
        // and past the caller's buffer.
        if (subLength == 0 || subLength > MaxRecordBytes || index + subLength > byteCount)
            return p->fail(StatusBadNotCorrectResponse,
                           ModbusFormat("FC20. Incorrect record data length: %hhu", subLength));
        if (reply[index + 1] != ReferenceType)
            return p->fail(StatusBadNotCorrectResponse,
                           ModbusFormat("FC20. Incorrect Reference Type %u in record %u (expected 0x06)",
                                        reply[index + 1], (index - 1) / 7));
        const uint8_t* words = reply + index + 2;
        // Registers go to data low byte first, so 0x1234 is stored as 0x34, 0x12. A failure in a
        // later sub-response leaves earlier data written but *dataLength untouched.
        for (uint16_t w = 0; w < (subLength - 1) / 2; ++w) {
            const uint16_t value = ModbusGetWord(words + 2 * w);
            data[appended++] = static_cast<uint8_t>(value);
            data[appended++] = static_cast<uint8_t>(value >> 8);
        }
        index = static_cast<uint16_t>(index + subLength + 1);
    }
    // The one-byte byte count keeps appended below 256, so the cast loses nothing.
    if (dataLength != nullptr) *dataLength = static_cast<uint8_t>(appended);
    return p->finish(StatusGood);
}

ModbusStatus ModbusClientPort::writeFileRecord(ModbusObject* client, uint8_t unit, const ModbusFileRecord* records,
                                               uint8_t recordCount, const uint16_t* values, uint8_t* dataLength) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started: {
        if (recordCount > MaxRecords)
            return p->fail(
                StatusBadNotCorrectRequest,
                ModbusFormat("FC21. Requested records count %u is too large (max=%u)", recordCount, MaxRecords));
        uint32_t total = 0;
        for (uint8_t i = 0; i < recordCount; ++i) {
            // A single record of 122 registers costs 7 + 244 = 251 bytes and passes; 123 registers
            // give 253 and are refused.
            total += 7 + 2u * records[i].recordLength;
            if (total > MaxRecordBytes)
                return p->fail(StatusBadNotCorrectRequest,
                               ModbusFormat("FC21. Requested record buffer len is too large (max=%u)", MaxRecordBytes));
        }
        break;
    }
    case Claim::Continued: break;
    }
    uint8_t request[1 + MaxRecordBytes];
    uint16_t position = 1;
    uint16_t taken = 0;
    // Bounds are tested again here because continued calls skip the size check above.
    for (uint8_t i = 0; i < recordCount && position + 7 <= 1 + MaxRecordBytes; ++i) {
        uint8_t* subRequest = request + position;
        subRequest[0] = ReferenceType;
        ModbusPutWord(subRequest + 1, records[i].fileNumber);
        ModbusPutWord(subRequest + 3, records[i].recordNumber);
        ModbusPutWord(subRequest + 5, records[i].recordLength);
        position = static_cast<uint16_t>(position + 7);
        // values is one flat run shared by the records in order. Records of 2 and 3 registers end
        // with taken at 5, position at 25 and a byte count of 24.
        for (uint16_t r = 0; r < records[i].recordLength && position + 2 <= 1 + MaxRecordBytes; ++r) {
            ModbusPutWord(request + position, values[taken++]);
            position = static_cast<uint16_t>(position + 2);
        }
    }
    request[0] = static_cast<uint8_t>(position - 1);
    // Set before the exchange, so the caller sees the number of bytes packed even while the call
    // is still processing.
    if (dataLength != nullptr) *dataLength = static_cast<uint8_t>(2 * taken);
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 21, request, position, reply, sizeof reply, &length, &status)) return status;
    if (length == 0) return p->fail(StatusBadNotCorrectResponse, "FC21. Incorrect received data size");
    if (length != reply[0] + 1)
        return p->fail(StatusBadNotCorrectResponse, "FC21. 'ByteCount' parameter doesn't match actual data size");
    return p->finish(StatusGood);
}
