/*
 * Runs one read of device identification, function code 43 with MEI type 0x0E. The first call of a
 * request validates the ID code and stores it in the port; each call then sends or continues the
 * exchange, and a complete reply is checked against the stored code before its header fields and
 * object bytes are handed out. One call fetches one reply: when moreFollows is set, the caller
 * asks again, starting from nextObjectId.
 */
#include <cstring>

#include "modbus/modbus_client_port.h"
#include "modbus/modbus_function_common.h"

namespace {

using Claim = ModbusClientPortPrivate::Claim;

constexpr uint8_t MeiReadDeviceId = 0x0E;
constexpr uint16_t ObjectsStart = 6;  // MEI type, code, conformity, more follows, next id, count

}  // namespace

ModbusStatus ModbusClientPort::readDeviceIdentification(ModbusObject* client, uint8_t unit, uint8_t readDeviceIdCode,
                                                        uint8_t objectId, uint8_t* objects, uint8_t* objectsLength,
                                                        uint8_t* numberOfObjects, uint8_t* conformityLevel,
                                                        bool* moreFollows, uint8_t* nextObjectId) {
    ModbusClientPortPrivate* p = d();
    switch (p->claim(client)) {
    case Claim::Busy: return StatusProcessing;
    case Claim::Started:
        if (readDeviceIdCode < 1 || readDeviceIdCode > 4)
            return p->fail(StatusBadNotCorrectRequest, "FC43. Invalid Read Device ID code");
        // Both arguments share the one stored word, the code in the low byte and the object in the
        // high byte: code 1 with object 0x80 gives 0x8001. The reply check below masks the low
        // byte out again.
        p->offset = static_cast<uint16_t>(readDeviceIdCode | (objectId << 8));
        break;
    case Claim::Continued: break;
    }
    const uint8_t request[3] = {MeiReadDeviceId, readDeviceIdCode, objectId};
    uint8_t reply[ModbusReplyCapacity];
    uint16_t length = 0;
    ModbusStatus status;
    if (!ModbusExchange(p, unit, 43, request, sizeof request, reply, sizeof reply, &length, &status)) return status;
    // A reply needs its six header bytes. This keeps the subtraction of ObjectsStart from going
    // below zero and makes reply[5] valid; a length of exactly 6 passes with no object bytes.
    if (length <= 5) return p->fail(StatusBadNotCorrectResponse, "FC43. Incorrect received data size");
    if (reply[0] != MeiReadDeviceId) return p->fail(StatusBadNotCorrectResponse, "FC43. MEI Type mismatch in response");
    if (reply[1] != (p->offset & 0xFF))
        return p->fail(StatusBadNotCorrectResponse, "FC43. Read Device ID code mismatch in response");
    // The objects buffer holds 255 bytes; a frame carries at most 260 data bytes.
    const uint16_t objectBytes = static_cast<uint16_t>(length - ObjectsStart);
    // The limit is applied before the cast, which would otherwise wrap a size of 256 to 0.
    const uint8_t copied = static_cast<uint8_t>(objectBytes < 255 ? objectBytes : 255);
    std::memcpy(objects, reply + ObjectsStart, copied);
    *objectsLength = copied;
    // These four results are optional, so each pointer is tested, unlike objects and objectsLength
    // above.
    if (numberOfObjects != nullptr) *numberOfObjects = reply[5];
    if (conformityLevel != nullptr) *conformityLevel = reply[2];
    if (moreFollows != nullptr) *moreFollows = reply[3] != 0;
    if (nextObjectId != nullptr) *nextObjectId = reply[4];
    return p->finish(StatusGood);
}
